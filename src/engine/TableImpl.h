#pragma once
// The state behind a Table: its connection, the statements prepared at open, the lock file, and the
// cursor, which is a key in the "WebSite" index plus the record last read there.

#include "ChangeStamps.h"
#include "Connection.h"
#include "CursorSeeks.h"
#include "OpenOptions.h"
#include "RecordLocks.h"
#include "RecordWrites.h"
#include "Table.h"
#include "TableFile.h"

#include <functional>
#include <memory>
#include <sys/types.h>
#include <optional>
#include <string_view>
#include <vector>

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
    // Before every write: the file at the table's path is still the one opened. A sync tool that
    // replaces it would otherwise leave every later write in the old, deleted file.
    void RequireSameFile() const;
    void RequireSameFileNow() const; // also inside a transaction, before its commit
    void RememberFileIdentity();
    void RequireWritable() const;
    // One transaction around fn; `bulk`: InBulkTransaction.
    void RunTransaction(const std::function<void()>& fn, bool bulk);
    std::optional<Record> LandOn(std::optional<Record> found);
    void TakeLockFor(std::int32_t code);
};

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
