// Following a table file that another program replaced: a sync tool renames its copy over the
// table while it is open. The records of the file this table had open are merged into the new one,
// which this table then works on, so no change stays behind in the deleted file.

#include "TableImpl.h"

#include "EngineError.h"
#include "Statement.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace vm::engine {

namespace {

// A file replaced again while the last replacement is followed is followed again; this many in a
// row, and the write gives up rather than chase it.
constexpr int kFollowAttempts = 5;

std::string ReplacedBy(const std::filesystem::path& table) {
    return "The table file " + table.string() + " was replaced by another program (for example a sync tool)";
}

// Why the file now at the path cannot take this table's records, or an empty text when it can.
std::string Unfit(const TableFileInfo& arrived, bool isProtected, const Salt& salt) {
    if (isProtected && !arrived.Protected)
        return "the new file is not protected by a password, and this table's records are never written into "
               "it in the clear.";
    if (!isProtected && arrived.Protected)
        return "the new file is protected by a password this table does not have.";
    if (isProtected && arrived.FileSalt != salt)
        return "the new file is protected by another key (another password, or the password set anew on "
               "another machine).";
    return {};
}

} // namespace

bool Table::Impl::Replaced() const {
    struct stat info {};
    return ::stat(FPath.c_str(), &info) != 0 || info.st_dev != FDevice || info.st_ino != FInode;
}

void Table::Impl::FollowBeforeWrite(Table& owner) {
    if (!sqlite3_get_autocommit(FDb.Handle()) || !Replaced())
        return;
    try {
        Follow(owner);
    } catch (const EngineError& error) {
        throw EngineError(ErrorCode::TableReplaced, ReplacedBy(FPath) +
                                                        ", and this table's records cannot be "
                                                        "brought into the new file: " +
                                                        error.what() + " Your change was not written.");
    }
}

void Table::Impl::FollowAfterCommit(Table& owner) {
    if (!sqlite3_get_autocommit(FDb.Handle()) || !Replaced())
        return;
    try {
        Follow(owner);
    } catch (const EngineError& error) {
        throw EngineError(ErrorCode::TableReplaced,
                          ReplacedBy(FPath) +
                              " while your change was written, and it cannot be brought into the "
                              "new file: " +
                              error.what() + " The change is only in the file that was replaced.");
    }
}

void Table::Impl::FollowBeforeRead(Table& owner) {
    if (FReadOnly || !sqlite3_get_autocommit(FDb.Handle()) || !Replaced())
        return;
    try {
        Follow(owner);
    } catch (const EngineError& error) {
        throw EngineError(ErrorCode::TableReplaced, ReplacedBy(FPath) +
                                                        ", and this table's records cannot be "
                                                        "brought into the new file: " +
                                                        error.what() +
                                                        " What is shown is the file that was replaced.");
    }
}

void Table::Impl::WriteAtPath(Table& owner, const std::function<void()>& write) {
    for (int attempt = 1;; ++attempt) {
        FollowBeforeWrite(owner);
        try {
            write();
        } catch (const EngineError&) {
            // A failed write outside a transaction changed nothing.
            if (attempt < kFollowAttempts && sqlite3_get_autocommit(FDb.Handle()) && Replaced())
                continue;
            throw;
        }
        FollowAfterCommit(owner);
        return;
    }
}

void Table::Impl::BeginAtPath(Table& owner, std::optional<Transaction>& transaction) {
    for (int attempt = 1;; ++attempt) {
        FollowBeforeWrite(owner);
        try {
            transaction.emplace(FDb);
            // Rewriting the header's user version as it is makes SQLite open the journal, and it
            // refuses that for a file replaced since it was opened.
            FDb.Exec("PRAGMA user_version=" + std::to_string(UserVersion()));
        } catch (const EngineError&) {
            transaction.reset();
            if (attempt < kFollowAttempts && Replaced())
                continue;
            throw;
        }
        if (!Replaced())
            return;
        transaction.reset();
        if (attempt == kFollowAttempts)
            throw EngineError(ErrorCode::TableReplaced,
                              ReplacedBy(FPath) + " " + std::to_string(kFollowAttempts) +
                                  " times in a row while this change began; nothing was written.");
    }
}

std::int64_t Table::Impl::UserVersion() {
    Statement version(FDb.Handle(), "PRAGMA user_version", FPath);
    StatementUse use(version);
    return use.Step() ? use.Integer(0) : 0;
}

void Table::Impl::Follow(Table& owner) {
    for (int attempt = 0; attempt < kFollowAttempts; ++attempt) {
        if (!Replaced())
            return;
        SwitchToFileAtPath(owner);
    }
    if (Replaced())
        throw EngineError(ErrorCode::TableReplaced, "it was replaced " + std::to_string(kFollowAttempts) +
                                                        " times in a row meanwhile.");
}

struct stat Table::Impl::RequireFit() const {
    struct stat arrived {};
    if (::stat(FPath.c_str(), &arrived) != 0) {
        if (errno == ENOENT)
            throw EngineError(ErrorCode::TableMissing, "no file is at its path any more.");
        throw EngineError(ErrorCode::Storage,
                          std::string("the new file cannot be read: ") + std::strerror(errno) + ".");
    }
    if (const std::string why = Unfit(InspectTableFile(FPath), FProtected, FSalt); !why.empty())
        throw EngineError(ErrorCode::TableReplaced, why);
    return arrived;
}

bool Table::Impl::SwitchToFileAtPath(Table& owner) {
    const struct stat arrived = RequireFit();

    // The file this table had open is now only read, for the merge.
    Impl previous;
    previous.FPath = FPath;
    previous.FReadOnly = true;
    previous.FSchema = FSchema;
    previous.FDevice = FDevice;
    previous.FInode = FInode;
    FWrites.reset();
    FStamps.reset();
    previous.FSeeks = std::move(FSeeks);
    previous.FDb = std::move(FDb);
    const auto goBack = [&] {
        Disconnect();
        FDevice = previous.FDevice;
        FInode = previous.FInode;
        previous.FSeeks.reset();
        FDb = std::move(previous.FDb);
        ConfigureAndPrepare();
    };

    FDevice = arrived.st_dev;
    FInode = arrived.st_ino;
    try {
        {
            // Another process may still be committing into the old file. Its journal has the name
            // the new file's would have, and SQLite, finding it beside the new file with no writer
            // there, would play it back into the new file: its write lock is waited for first.
            Transaction settled(previous.FDb);
            settled.Rollback();
        }
        ConnectWithKey(FProtected ? &FKeyText : nullptr);
        // The same file at the path before and after the open: that is the file the connection has.
        if (Replaced()) {
            goBack();
            return false;
        }
        MergeReplacedFile(*this, previous, owner);
    } catch (const EngineError&) {
        goBack();
        // Replaced once more before the merge could write: follow that one instead.
        if (Replaced())
            return false;
        throw;
    } catch (...) {
        goBack();
        throw;
    }
    return true;
}

} // namespace vm::engine
