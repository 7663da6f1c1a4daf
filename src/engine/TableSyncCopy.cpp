#include "TableImpl.h"

#include "EngineError.h"
#include "RegularFile.h"
#include "SqliteError.h"
#include "Statement.h"
#include "TableCopy.h"
#include "TableWorkingCopy.h"
#include "Transaction.h"
#include "WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace vm::engine {

namespace {

constexpr const char* kCreateSyncTable =
    "CREATE TABLE IF NOT EXISTS TavikSync(Copy TEXT NOT NULL, Machine TEXT NOT NULL)";

bool HasSyncTable(Connection& db) {
    return sqlite3_table_column_metadata(db.Handle(), "main", "TavikSync", nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr) == SQLITE_OK;
}

// The working copy a publish builds beside the table: a name the engine recognises, so one a killed
// process left is removed by the next publish.
constexpr std::string_view kPublishInfix = ".publish-";

void CopyBytes(const std::filesystem::path& from, WholeFile& to) {
    const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw EngineError(ErrorCode::Storage,
                          "Could not read " + from.string() + ": " + std::strerror(errno) + ".");
    FileDescriptor file(fd);
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EngineError(ErrorCode::Storage,
                              "Could not read " + from.string() + ": " + std::strerror(errno) + ".");
        if (got == 0)
            return;
        to.Write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
}

// Copies the table file as it lies on disk, its pages still encrypted under the table's key, while
// a read transaction keeps every writer out: the copy is the committed table, whole, taken in the
// time of a file copy rather than of re-encrypting every record, so a post in the window waits
// for no more than that. Read through SQLite's own handle of the file: opening and closing another
// descriptor of it would drop the locks SQLite holds. False, with nothing written, for a table in
// write-ahead-log mode, whose file alone is not the committed table.
bool CopyCommittedFile(Connection& db, WholeFile& to) {
    Transaction read(db, Transaction::Lock::Deferred);
    std::string mode;
    {
        Statement journal(db.Handle(), "PRAGMA journal_mode", db.File());
        StatementUse use(journal);
        if (use.Step())
            mode = use.Text(0).value_or("");
    }
    if (mode == "wal")
        return false;
    // The first read of the transaction takes the shared lock that keeps writers out until it ends.
    db.Exec("SELECT count(*) FROM sqlite_master");
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(db.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || !file || !file->pMethods)
        ThrowSqlite(db.Handle(), rc == SQLITE_OK ? SQLITE_ERROR : rc, db.File());
    sqlite3_int64 size = 0;
    if (const int sized = file->pMethods->xFileSize(file, &size); sized != SQLITE_OK)
        ThrowSqlite(db.Handle(), sized, db.File());
    std::vector<char> buffer(1 << 20);
    for (sqlite3_int64 at = 0; at < size;) {
        const int chunk = static_cast<int>(std::min<sqlite3_int64>(static_cast<sqlite3_int64>(buffer.size()), size - at));
        if (const int got = file->pMethods->xRead(file, buffer.data(), chunk, at); got != SQLITE_OK)
            ThrowSqlite(db.Handle(), got, db.File());
        to.Write(std::string_view(buffer.data(), static_cast<std::size_t>(chunk)));
        at += chunk;
    }
    read.Commit();
    return true;
}

} // namespace

std::optional<SyncIdentity> Table::SyncCopy() {
    Impl& d = *FImpl;
    d.RequireOpen();
    if (!HasSyncTable(d.FDb))
        return std::nullopt;
    Statement read(d.FDb.Handle(), "SELECT Copy, Machine FROM TavikSync", d.FPath);
    StatementUse use(read);
    if (!use.Step())
        return std::nullopt;
    return SyncIdentity{use.Text(0).value_or(""), use.Text(1).value_or("")};
}

void Table::SetSyncCopy(const SyncIdentity& identity) {
    Impl& d = *FImpl;
    d.RequireWritable();
    // A file another program puts at the path holds its own identity, or none: the one followed
    // is given this one too.
    for (;;) {
        std::optional<Transaction> transaction;
        d.BeginAtPath(*this, transaction);
        const std::optional<SyncIdentity> held = SyncCopy();
        if (held && held->Copy == identity.Copy && held->Machine == identity.Machine)
            return;
        d.FDb.Exec(kCreateSyncTable);
        d.FDb.Exec("DELETE FROM TavikSync");
        {
            Statement write(d.FDb.Handle(), "INSERT INTO TavikSync(Copy, Machine) VALUES(?1, ?2)", d.FPath);
            StatementUse use(write);
            const std::optional<std::string> copy = identity.Copy;
            const std::optional<std::string> machine = identity.Machine;
            use.Bind(1, copy).Bind(2, machine);
            use.Step();
        }
        transaction->Commit();
        d.FollowAfterCommit(*this);
    }
}

std::unique_ptr<Table> Table::OpenCopyUnderSameKey(const std::filesystem::path& file) {
    Impl& d = *FImpl;
    d.RequireOpen();
    auto impl = std::make_unique<Impl>();
    impl->FPath = std::filesystem::absolute(file);
    impl->FMode = OpenMode::ReadOnly;
    impl->FOptions = d.FOptions;
    impl->RememberFileIdentity();
    const TableFileInfo info = InspectTableFile(impl->FPath);
    if (d.FProtected && !info.Protected)
        throw EngineError(ErrorCode::UntrustedCopy, impl->FPath.string() +
                                                        " is not protected by a password, so anyone who can "
                                                        "write to its folder may have written it.");
    if (info.Protected && (!d.FProtected || info.FileSalt != d.FSalt))
        throw EngineError(ErrorCode::WrongPassword,
                          impl->FPath.string() + " is under another password than this table.");
    impl->FProtected = info.Protected;
    impl->FLocks = std::make_unique<RecordLocks>(impl->FPath, OpenMode::Shared, true);
    impl->FReadOnly = true;
    impl->ConnectWithKey(d.FKeyText.Empty() ? nullptr : &d.FKeyText);
    return std::unique_ptr<Table>(new Table(std::move(impl)));
}

void Table::PublishTo(const std::filesystem::path& target) {
    Impl& d = *FImpl;
    d.RequireOpen();
    WholeFile published(target, 0600);
    if (!CopyCommittedFile(d.FDb, published)) {
        // A write-ahead log keeps committed pages outside the file: the copy goes through SQL.
        TableWorkingCopy copy(d.FPath, kPublishInfix);
        CopyTableInto(d.FDb, copy.Path(), std::nullopt);
        CopyBytes(copy.Path(), published);
    }
    published.Commit(ExistingTarget::Replace);
}

} // namespace vm::engine
