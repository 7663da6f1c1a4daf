#include "TableImpl.h"

#include "BusyScope.h"
#include "EngineError.h"
#include "SqliteError.h"
#include "WholeFile.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::engine {

namespace {

// The working copy of a password change is "<table>.rekey-XXXXXX" (with SQLite's "-journal" beside
// it while it is written): a name the engine recognises, so a change that was killed leaves nothing
// the next open does not remove.
constexpr std::string_view kWorkingCopyInfix = ".rekey-";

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

// The file the table's path names, through any symbolic links: that file is the one the user
// keeps (in a synced folder, say), so that is the one to replace.
std::filesystem::path RealFile(const std::filesystem::path& table) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(table, error);
    if (error)
        throw EngineError(ErrorCode::Storage,
                          "Could not resolve the table " + table.string() + ": " + error.message() + ".");
    return real;
}

std::filesystem::path JournalOf(const std::filesystem::path& file) {
    std::filesystem::path journal = file;
    journal += "-journal";
    return journal;
}

} // namespace

void RemoveStalePasswordChanges(const std::filesystem::path& table) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(table, error);
    if (error)
        return;
    const std::string prefix = real.filename().string() + std::string(kWorkingCopyInfix);
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(real), error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::error_code kind;
        if (entry.is_symlink(kind) || !entry.is_regular_file(kind))
            continue;
        ::unlink(entry.path().c_str());
    }
}

void Table::ChangePassword(std::optional<std::string_view> newPassword, KdfCost cost) {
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

    const std::filesystem::path real = RealFile(d.FPath);
    struct stat owner {};
    if (::stat(real.c_str(), &owner) != 0)
        throw EngineError(ErrorCode::Storage,
                          "Could not read " + real.string() + ": " + std::strerror(errno) + ".");
    WholeFile copy = WholeFile::NamedBeside(real, kWorkingCopyInfix, 0600);
    const RemovedOnSignal journal(JournalOf(copy.TemporaryPath()));
    try {
        ExportTo(d.FDb, copy.TemporaryPath(), keyText.View());
        copy.KeepOwnership(owner);
        copy.Commit(ExistingTarget::Replace);
    } catch (...) {
        ::unlink(JournalOf(copy.TemporaryPath()).c_str());
        throw;
    }
    d.Disconnect();
    d.FProtected = newPassword.has_value();
    d.ConnectWithKey(newPassword ? &keyText : nullptr);
}

} // namespace vm::engine
