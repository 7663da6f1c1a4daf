#include "Statement.h"

#include "SqliteError.h"

#include <sqlite3.h>

namespace vm::engine {

Statement::Statement(sqlite3* db, const std::string& sql, const std::filesystem::path& table,
                     Preparation preparation)
    : FDb(db), FSql(sql), FTable(table) {
    if (preparation == Preparation::Now)
        Prepare();
}

void Statement::Prepare() const {
    const int rc = sqlite3_prepare_v2(FDb, FSql.c_str(), static_cast<int>(FSql.size()), &FHandle, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(FDb, rc, FTable);
}

sqlite3_stmt* Statement::Handle() const {
    if (!FHandle)
        Prepare();
    return FHandle;
}

Statement::~Statement() {
    sqlite3_finalize(FHandle);
}

StatementUse::~StatementUse() {
    sqlite3_stmt* handle = FStatement.HandleIfPrepared();
    if (!handle)
        return;
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
}

StatementUse& StatementUse::Bind(int index, std::int64_t value) {
    if (const int rc = sqlite3_bind_int64(FStatement.Handle(), index, value); rc != SQLITE_OK)
        ThrowSqlite(FStatement.Db(), rc, FStatement.TablePath());
    return *this;
}

StatementUse& StatementUse::Bind(int index, const std::optional<std::string>& text) {
    const int rc = text ? sqlite3_bind_text(FStatement.Handle(), index, text->data(),
                                            static_cast<int>(text->size()), SQLITE_STATIC)
                        : sqlite3_bind_null(FStatement.Handle(), index);
    if (rc != SQLITE_OK)
        ThrowSqlite(FStatement.Db(), rc, FStatement.TablePath());
    return *this;
}

StatementUse& StatementUse::BindBlob(int index, std::string_view bytes) {
    if (const int rc = sqlite3_bind_blob(FStatement.Handle(), index, bytes.data(), static_cast<int>(bytes.size()),
                                         SQLITE_STATIC);
        rc != SQLITE_OK)
        ThrowSqlite(FStatement.Db(), rc, FStatement.TablePath());
    return *this;
}

bool StatementUse::Step() {
    const int rc = sqlite3_step(FStatement.Handle());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    ThrowSqlite(FStatement.Db(), sqlite3_extended_errcode(FStatement.Db()), FStatement.TablePath());
}

std::int64_t StatementUse::Integer(int column) const {
    return sqlite3_column_int64(FStatement.Handle(), column);
}

bool StatementUse::IsNull(int column) const {
    return sqlite3_column_type(FStatement.Handle(), column) == SQLITE_NULL;
}

std::optional<std::string> StatementUse::Text(int column) const {
    if (IsNull(column))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(FStatement.Handle(), column));
    const int size = sqlite3_column_bytes(FStatement.Handle(), column);
    return std::string(bytes ? bytes : "", static_cast<std::size_t>(size));
}

std::string_view StatementUse::Blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(FStatement.Handle(), column));
    const int size = sqlite3_column_bytes(FStatement.Handle(), column);
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(size)) : std::string_view();
}

int StatementUse::Changes() const {
    return sqlite3_changes(FStatement.Db());
}

} // namespace vm::engine
