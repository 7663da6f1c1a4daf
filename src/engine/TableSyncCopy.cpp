#include "TableImpl.h"

#include "EngineError.h"
#include "RegularFile.h"
#include "Statement.h"
#include "TableCopy.h"
#include "TableWorkingCopy.h"
#include "Transaction.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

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
    TableWorkingCopy copy(d.FPath, kPublishInfix);
    CopyTableInto(d.FDb, copy.Path(), std::nullopt);
    WholeFile published(target, 0600);
    CopyBytes(copy.Path(), published);
    published.Commit(ExistingTarget::Replace);
}

} // namespace vm::engine
