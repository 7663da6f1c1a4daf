#pragma once
// The state behind a Table: its connection, the statements prepared at open, the lock file, and the
// cursor, which is a key in the "WebSite" index plus the record last read there.

#include "ChangeStamps.h"
#include "Connection.h"
#include "CursorSeeks.h"
#include "KeyDerivation.h"
#include "OpenOptions.h"
#include "RecordLocks.h"
#include "RecordWrites.h"
#include "Table.h"
#include "TableFile.h"
#include "Transaction.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>
#include <sys/stat.h>

namespace vm::engine {

struct Table::Impl {
    std::filesystem::path FPath;
    OpenMode FMode = OpenMode::Shared;
    bool FReadOnly = false;
    std::string FReadOnlyReason; // why the location is not writable, when it is known
    bool FProtected = false;
    OpenOptions FOptions;
    BusyHooks FBusy;
    Schema FSchema;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    Salt FSalt{}; // of a protected table: a copy under the same key has the same

    // Declared in this order so statements are finalized before the connection closes.
    std::unique_ptr<RecordLocks> FLocks;
    Connection FDb;
    std::unique_ptr<ChangeStamps> FStamps; // null while the table is only read
    std::unique_ptr<CursorSeeks> FSeeks;
    std::unique_ptr<RecordWrites> FWrites;

    // The cursor: where it stands in the index, and the record there. After a delete FPosition keeps
    // the deleted record's key while FCurrent is empty, so the next move starts from its place.
    std::optional<IndexKey> FPosition;
    std::optional<Record> FCurrent;
    // The key FDb was opened with, in locked memory, for Table::Key() and so that copies of the table
    // under the same key (a synced folder's) open without asking again; empty when unprotected.
    SecretBuffer FKeyText;

    // Opens FDb on FPath: asks for the password of a protected table until it is right or cancelled.
    void Connect(const TableFileInfo& info, const PasswordPrompt& prompt);
    // Opens FDb with a key already derived (or none), then prepares everything.
    void ConnectWithKey(const SecretBuffer* keyText);
    // How the connection opens the file: as this opener may change it, and as FMode asks.
    Connection::Access Access() const;
    // The same with a key another open derived: one that does not read the file is a wrong password.
    void ConnectWithHeldKey(const TableFileInfo& info, const SecretBuffer& keyText);
    void ConfigureAndPrepare();
    void Disconnect();

    void RequireOpen() const;
    void RememberFileIdentity();
    // True when the file at FPath is no longer the one this table has open: another program (a
    // sync tool) renamed a file over it, or removed it.
    bool Replaced() const;
    // A replaced file is followed: what the open file holds is merged into the file now at FPath,
    // which this table then works on. Checked before every write, so that it goes straight into the
    // file at the path, and after every commit, because a replacement during the commit leaves the
    // change in the old file only. Outside a transaction only (inside one, its commit checks); a
    // file that cannot be followed is ErrorCode::TableReplaced, saying whether the change was made.
    void FollowBeforeWrite(Table& owner);
    void FollowAfterCommit(Table& owner);
    // One write outside a transaction, into the file at the path: followed before and after, and
    // tried again on the file followed when SQLite refused it because the file was replaced
    // between the check and the write. Inside a transaction, only `write`.
    void WriteAtPath(Table& owner, const std::function<void()>& write);
    // Begins `transaction` on the file at the path, with SQLite's journal already open: from then
    // on a replacement no longer stops the commit (it goes into the old file and is followed).
    void BeginAtPath(Table& owner, std::optional<Transaction>& transaction);
    // Before a re-read, so that the records other programs brought show; read-only tables go on
    // with the file they have.
    void FollowBeforeRead(Table& owner);
    void RequireWritable() const;
    // One transaction around fn; `bulk`: InBulkTransaction.
    void RunTransaction(Table& owner, const std::function<void()>& fn, bool bulk);
    std::optional<Record> LandOn(std::optional<Record> found);
    void TakeLockFor(std::int32_t code);

private:
    void Follow(Table& owner);
    // The identity of the file at the path when this table's records can go into it; else throws why.
    struct stat RequireFit() const;
    std::int64_t UserVersion();
    // One step of Follow: false when yet another file arrived while the step opened this one.
    bool SwitchToFileAtPath(Table& owner);
};

// Merges every record of `from`, the file a table had open before another program replaced it,
// into `into`, now open on the file at the path, with the rules of Table::MergeFrom, in one
// committed transaction. `owner` is the table whose record locks the merge respects.
void MergeReplacedFile(Table::Impl& into, Table::Impl& from, Table& owner);

// Removes what a killed password change left beside the table (its working copy and journal). Only
// safe while the table's lock keeps any running change out.
void RemoveStalePasswordChanges(const std::filesystem::path& table);

// The key of the first of `copies` that `password` opens, with the salt it was derived over; a
// password change to it makes this table's key that copy's again, so the two can be merged.
struct KeyOfCopy {
    Salt FileSalt{};
    SecretBuffer KeyText;
};
std::optional<KeyOfCopy> KeyOpening(std::string_view password, const std::vector<std::filesystem::path>& copies);

// Reads what the table reports about itself; throws TableDamaged, FieldMissing or IndexMissing.
Schema ReadTableSchema(Connection& db);

} // namespace vm::engine
