#pragma once
// A password table file opened shared: a cursor in "WebSite" index order, record locks across
// processes, and the table password. Every move is one index seek from the current record's key.

#include "Record.h"
#include "SecretBuffer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm::engine {

// Asked for the table password; `attempt` counts from 1 and is above 1 after a wrong password.
// Returning std::nullopt cancels the open (ErrorCode::PasswordCancelled). The answer stays in locked
// memory and is wiped once the key is derived.
using PasswordPrompt = std::function<std::optional<SecretBuffer>(int attempt)>;

// Hooks the engine calls around slow work (key derivation), so a caller can show a busy cursor.
struct BusyHooks {
    std::function<void()> Begin;
    std::function<void()> End;
};

// What a merge did (or, dry, would do).
struct MergeOutcome {
    // One Code claimed by two records (each copy gave it to a record of its own): the record that
    // moved, to name it to the user.
    struct Renumbering {
        std::int32_t From = 0; // the Code both claimed
        std::int32_t To = 0;   // the free Code it was given
        std::string WebSite;
        bool Here = false;       // a record of this table moved; otherwise one arriving from the other copy
        std::int64_t Record = 0; // its identity
    };
    std::int64_t Added = 0;
    std::int64_t Updated = 0;
    std::int64_t Deleted = 0;
    std::int64_t ConflictsKept = 0; // records changed in both copies: the other version is in the memo
    // Records alike in both copies whose history learned what the other copy had seen, and deletions
    // newly remembered: the table was written, but no record the user sees changed.
    std::int64_t HistoryJoined = 0;
    std::vector<Renumbering> Renumbered;
    bool Changed() const { return Added + Updated + Deleted + ConflictsKept > 0 || !Renumbered.empty(); }
    bool Wrote() const { return Changed() || HistoryJoined > 0; }

    // A record moved more than once (again within one merge, or by the merge of another copy) is
    // named once, from its first Code to its last; one that came back to where it was, not at all.
    void CollapseMoves();
    // Adds up another merge's outcome into this one.
    void Add(const MergeOutcome& other);
};

// What a merge accepts beyond the rules every copy must keep (see MergeFrom).
struct MergeRules {
    // An unprotected copy may be merged into a protected table (anyone could have written it).
    bool AllowUnprotected = false;
};

// Stamps further ahead of this machine's clock than this make a copy untrusted: a change dated in
// the year 9999 would win every later conflict and a deletion dated then would delete everything.
inline constexpr std::int64_t kFutureStampToleranceMs = 24LL * 60 * 60 * 1000;

// A copy's name in a synced folder (random, for its file's name) and the machine it lives on.
struct SyncIdentity {
    std::string Copy;
    std::string Machine;
};

// Argon2id cost; recorded in the table's salt so a table opens with the cost it was made with.
struct KdfCost {
    std::uint8_t OpsLimit = 3;
    std::uint8_t MemLimitLog2 = 28; // 2^28 bytes = 256 MiB
    static KdfCost Default();
    static KdfCost Cheapest(); // for tests and benchmarks only
};

// ReadOnly: never changed by this opener, even where it could be (a copy being merged from).
// Snapshot: ReadOnly, and the file is taken to stay as it is while open, so SQLite neither locks it
// nor creates anything beside it (a WAL-mode copy gets no -wal or -shm file); for a copy no program
// writes meanwhile.
enum class OpenMode { Shared, Exclusive, ReadOnly, Snapshot };

struct OpenOptions; // engine-internal hooks for tests and benchmarks (OpenOptions.h)
struct TableFileInfo;

class Table {
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Creates an empty password table; never overwrites an existing file (ErrorCode::TableExists).
    // No password (std::nullopt) makes an unprotected table. Its text fields hold `textSize`
    // characters (1 to kMaxTextFieldSize). Returns the key it is protected by (empty without a
    // password), which opens it through OpenWithKey without deriving it again.
    static SecretBuffer Create(const std::filesystem::path& file, std::optional<std::string_view> password,
                       KdfCost cost = KdfCost::Default(), int textSize = kClassicTextFieldSize);

    // Opens shared for reading and writing, or silently read-only when the file or its folder is not
    // writable. The cursor starts before the first record. Exclusive keeps every other opener out
    // (ErrorCode::TableInUse both ways).
    static std::unique_ptr<Table> Open(const std::filesystem::path& file, const PasswordPrompt& prompt,
                                       OpenMode mode = OpenMode::Shared, const BusyHooks& busy = {});
    static std::unique_ptr<Table> Open(const std::filesystem::path& file, const PasswordPrompt& prompt,
                                       OpenMode mode, const BusyHooks& busy, const OpenOptions& options);
    // Opens as Open does, with a key taken from an earlier open (Key()) instead of asking for the
    // password, so a process holding it skips the slow derivation. A key that does not open this file
    // (another table's, or from before a password change) is ErrorCode::WrongPassword, as is no key
    // for a protected table; an unprotected table opens whatever the key.
    static std::unique_ptr<Table> OpenWithKey(const std::filesystem::path& file, const SecretBuffer& key,
                                              OpenMode mode = OpenMode::Shared);

    // Re-encrypts the table under a new password (std::nullopt removes the protection). Needs the
    // table opened Exclusive. A table reached through a symbolic link is changed where the link
    // points, and keeps its owner, group and mode. When the new password opens one of `sameKeyAs`
    // (the other copies of a synced folder, changed to it first on another machine), the table takes
    // that copy's key, so the copies can be merged again; otherwise it gets a key of its own.
    void ChangePassword(std::optional<std::string_view> newPassword, KdfCost cost = KdfCost::Default(),
                        const std::vector<std::filesystem::path>& sameKeyAs = {});
    // Lets the text fields hold `textSize` characters, in one transaction that keeps every record as
    // it is. Never narrower (ErrorCode::InvalidValue); needs the table opened Exclusive. False when
    // the fields already hold that many.
    bool Widen(int textSize);

    const std::filesystem::path& Path() const;
    bool ReadOnly() const;
    bool Protected() const;
    // A copy of the key the table is open with (empty when it is unprotected), for OpenWithKey. It
    // opens the table without its password, so it is handled as the password itself would be.
    SecretBuffer Key() const;
    const Schema& TableSchema() const;
    // How many characters WebSite, UserName and Password hold in this table.
    int TextFieldSize() const;

    // Cursor moves. Each returns the record it lands on, or std::nullopt when there is none, in which
    // case the cursor keeps its position (First/Last on an empty table leave it unpositioned).
    std::optional<Record> First();
    std::optional<Record> Last();
    std::optional<Record> Next();
    std::optional<Record> Prior();
    // Greater-or-equal seek on WebSite (binary order, NULL first, ties by Code); std::nullopt key is
    // the empty name. Lands on nothing when every key sorts before the text.
    std::optional<Record> Nearest(const std::optional<std::string>& webSite);
    // Re-reads the current record. When another process deleted it, the cursor moves to the record
    // now at its place in the index (the next one, else the prior one), or to none. Unpositioned, it
    // goes to the first record, so records stored meanwhile show.
    std::optional<Record> Refresh();
    // The record the cursor stands on, without re-reading (std::nullopt when unpositioned).
    const std::optional<Record>& Current() const;
    // Places the cursor on the record with this Code, if it exists.
    std::optional<Record> Locate(std::int32_t code);

    // Writes. Each is its own durable transaction; on a read-only table each throws ErrorCode::ReadOnly.
    // Empty text is stored as NULL; Code is required and text fields hold TextFieldSize() characters
    // (ErrorCode::InvalidValue). A Code another record has is ErrorCode::KeyViolation, storing nothing.
    // Modify and Delete refuse a record another process has locked (ErrorCode::RecordLocked) and release
    // this table's lock of storedCode when they succeed; Modify of a record deleted meanwhile is
    // ErrorCode::NoCurrentRecord.
    void Insert(const Record& record);                       // cursor on the new record
    void Modify(std::int32_t storedCode, const Record& rec); // cursor on the modified record
    // When the deleted record was the current one, the cursor keeps its key: Current() is empty and
    // Next/Prior/Refresh move from its place.
    void Delete(std::int32_t code);

    // Record locks across processes; Lock throws ErrorCode::RecordLocked when another holds it.
    void Lock(std::int32_t code);
    void Unlock(std::int32_t code);
    bool HoldsLock(std::int32_t code) const;

    // Reads every record in "WebSite" index order in one pass over the index, as one consistent
    // snapshot; `visit` returns false to stop early. The cursor does not move.
    void Scan(const std::function<bool(const Record&)>& visit);
    // When the record with this Code last changed, in milliseconds since the epoch, from its change
    // stamps; std::nullopt when it has none (stored before the table kept them) or is not there.
    std::optional<std::int64_t> LastChanged(std::int32_t code);
    // Writes a whole, consistent copy of the table to `target`, protected by the same key, durably;
    // an existing target is replaced only with `replace` (else ErrorCode::TableExists).
    void Backup(const std::filesystem::path& target, bool replace);

    std::int64_t RecordCount();
    // "ok" or the integrity check's findings.
    std::string IntegrityCheck();
    // Runs fn in one transaction; any exception rolls everything back (imports).
    void InTransaction(const std::function<void()>& fn);
    // The same for many inserts: into a table that is empty when it starts, the "WebSite" index is
    // built once after the rows instead of row by row. Website seeks inside fn scan the whole table,
    // so fn must not need them.
    void InBulkTransaction(const std::function<void()>& fn);
    std::optional<std::int32_t> MaxCode(); // highest Code, std::nullopt on an empty table

    // Brings the changes of another copy of this table into this one, by record, in one transaction:
    // a record only in one copy arrives unless this copy deleted it after its last change there; a
    // deletion arrives unless this copy changed the record since; a record changed in both takes the
    // newer change and keeps the other version as a line at the end of its memo ("Other version,
    // changed ..."); a new record whose Code is taken here gets the next free Code. `other` is only
    // read (open it OpenMode::ReadOnly or Snapshot). A record another process has locked stops the
    // merge (ErrorCode::RecordLocked) before anything is changed. Dry, this table is only read (it
    // may be open read-only): the merge runs on copies of its records in memory, which go after.
    // A copy that cannot be trusted is refused whole, nothing of it merged (ErrorCode::UntrustedCopy):
    // an unprotected copy into a protected table (unless `rules` allow it), a change or deletion dated
    // more than kFutureStampToleranceMs ahead of this machine's clock, or identities that clash (two
    // records of the copy with one identity, a record both present and deleted).
    MergeOutcome MergeFrom(Table& other, bool dry, const MergeRules& rules = {});

    // A synced folder (SyncCopies.h) holds one whole copy of the table per machine, each under the
    // table's own key. This copy's identity there, kept in the table; std::nullopt before it syncs.
    std::optional<SyncIdentity> SyncCopy();
    void SetSyncCopy(const SyncIdentity& identity);
    // Opens `file` read-only under this table's own key, never asking for a password. A file under
    // another key is ErrorCode::WrongPassword, an unprotected one beside a protected table
    // ErrorCode::UntrustedCopy, anything that is not a readable password table ErrorCode::TableDamaged.
    std::unique_ptr<Table> OpenCopyUnderSameKey(const std::filesystem::path& file);
    // Replaces `target` durably with a whole, consistent copy of the table under the same key. The
    // copy is built beside this table and only its finished bytes reach `target`'s folder, so a sync
    // tool watching that folder never sees a file being written.
    void PublishTo(const std::filesystem::path& target);

    void Close(); // drops everything pending; the destructor does the same

    struct Impl;

private:
    explicit Table(std::unique_ptr<Impl> impl);
    // Open's work around `connect`, which gives the table its connection (by password or held key).
    static std::unique_ptr<Table> OpenConnected(const std::filesystem::path& file, OpenMode mode,
                                                const BusyHooks& busy, const OpenOptions& options,
                                                const std::function<void(Impl&, const TableFileInfo&)>& connect);
    std::unique_ptr<Impl> FImpl;
};

} // namespace vm::engine
