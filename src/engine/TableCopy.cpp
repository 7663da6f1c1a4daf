#include "TableCopy.h"

#include "SqliteError.h"
#include "Transaction.h"

#include <sqlite3.h>

namespace vm::engine {

void CopyTableInto(Connection& db, const std::filesystem::path& target, std::optional<std::string_view> keyText) {
    sqlite3_stmt* attach = nullptr;
    // Without a KEY clause SQLCipher gives the attached file the main file's key.
    const char* sql = keyText ? "ATTACH DATABASE ?1 AS copied KEY ?2" : "ATTACH DATABASE ?1 AS copied";
    int rc = sqlite3_prepare_v2(db.Handle(), sql, -1, &attach, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(attach, 1, target.c_str(), -1, SQLITE_TRANSIENT);
        if (keyText)
            sqlite3_bind_text(attach, 2, keyText->data(), static_cast<int>(keyText->size()), SQLITE_STATIC);
        rc = sqlite3_step(attach);
        rc = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db.Handle());
    }
    sqlite3_finalize(attach);
    if (rc != SQLITE_OK)
        ThrowSqlite(db.Handle(), rc, db.File());
    try {
        Transaction transaction(db, Transaction::Lock::Deferred);
        db.Exec("SELECT sqlcipher_export('copied')");
        transaction.Commit();
    } catch (...) {
        sqlite3_exec(db.Handle(), "DETACH DATABASE copied", nullptr, nullptr, nullptr);
        throw;
    }
    db.Exec("DETACH DATABASE copied");
}

} // namespace vm::engine
