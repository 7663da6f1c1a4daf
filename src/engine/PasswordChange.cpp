#include "TableImpl.h"

#include "BusyScope.h"
#include "EngineError.h"
#include "FileSync.h"
#include "SqliteError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vm::engine {

namespace {

// An empty file beside the table, so the final rename stays within one file system.
std::filesystem::path MakeTemporaryBeside(const std::filesystem::path& table) {
    std::string pattern = table.string() + ".rekey-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EngineError(ErrorCode::Storage, "Could not create a file beside " + table.string() + ": " +
                                                  std::strerror(errno) + ".");
    ::close(fd);
    return pattern;
}

// Copies every record into `target` encrypted under `keyText` (empty: no encryption).
void ExportTo(Connection& db, const std::filesystem::path& target, std::string_view keyText) {
    sqlite3_stmt* attach = nullptr;
    int rc = sqlite3_prepare_v2(db.Handle(), "ATTACH DATABASE ?1 AS rekeyed KEY ?2", -1, &attach, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(attach, 1, target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(attach, 2, keyText.data(), static_cast<int>(keyText.size()), SQLITE_STATIC);
        rc = sqlite3_step(attach);
        rc = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db.Handle());
    }
    sqlite3_finalize(attach);
    if (rc != SQLITE_OK)
        ThrowSqlite(db.Handle(), rc, db.File());
    try {
        db.Exec("SELECT sqlcipher_export('rekeyed')");
    } catch (...) {
        sqlite3_exec(db.Handle(), "DETACH DATABASE rekeyed", nullptr, nullptr, nullptr);
        throw;
    }
    db.Exec("DETACH DATABASE rekeyed");
}

} // namespace

void Table::ChangePassword(const std::optional<std::string>& newPassword, KdfCost cost) {
    Impl& d = *FImpl;
    d.RequireWritable();
    // The file is replaced by a new one: another process would go on reading the old one.
    if (d.FMode != OpenMode::Exclusive)
        throw EngineError(ErrorCode::TableInUse,
                          "The password of " + d.FPath.string() +
                              " can only be changed while no other program has it open.");
    SecretBuffer keyText;
    if (newPassword) {
        const Salt salt = MakeSalt(CheckedCost(cost));
        BusyScope busy(d.FBusy);
        keyText = DeriveKeyText(*newPassword, salt);
    }

    const std::filesystem::path temporary = MakeTemporaryBeside(d.FPath);
    try {
        ExportTo(d.FDb, temporary, keyText.View());
        SyncFile(temporary);
        ReplaceFile(temporary, d.FPath);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    d.Disconnect();
    d.FProtected = newPassword.has_value();
    d.ConnectWithKey(newPassword ? &keyText : nullptr);
}

} // namespace vm::engine
