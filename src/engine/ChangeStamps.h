#pragma once
// What the table keeps beside the five fields so that two copies changed apart can be merged: each
// record's identity (RecordId, which follows it through a change of Code) and its versions
// (RecordVersions.h); the records deleted, with their versions at deletion (TavikDeleted); and the
// identity of this copy of the file as a writer (TavikCopy). None of it is a field: the program never
// shows it, and tables without it still open.

#include "Connection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vm::engine {

// Deleted records are remembered this long; a copy not merged for longer may bring one back.
inline constexpr std::int64_t kTombstoneLifeMs = 400LL * 24 * 60 * 60 * 1000;

// Milliseconds since the epoch; tests may put their own clock in OpenOptions.
using StampClock = std::function<std::int64_t()>;
std::int64_t SystemClockMs();
// A stamp as people read it: "2026-12-18 09:30:00 UTC".
std::string UtcTimeText(std::int64_t milliseconds);

// True when the table has every column and table listed above.
bool HasChangeStamps(Connection& db);
// Adds what is missing, in one transaction: records already there keep their Code as identity and
// have no versions yet, which counts as older than any change.
void AddChangeStamps(Connection& db);
// vm_stamp(versions, writer, now): the versions raised for one change (RecordVersions::Raise). Only
// this program's connections know the function; nothing stored in the file calls it.
void RegisterStampFunction(Connection& db);

// This copy's writer identity and fresh record identities. A writer identity belongs to one file:
// it is stored with the file's device and inode, so a copy made by a sync tool, a backup or cp
// (a new file) takes a new one at its first change and the two copies' changes stay apart.
class ChangeStamps {
public:
    ChangeStamps(Connection& db, dev_t device, ino_t inode, StampClock clock);

    // Reads or makes this file's writer identity; call inside the write's transaction or before it.
    std::int64_t Writer();
    std::int64_t Now() const { return FClock(); }
    // Random, unique within the table, and never a 32-bit number (those are kept by records that
    // were there before the table had identities).
    std::int64_t NewRecordId();

private:
    Connection& FDb;
    dev_t FDevice;
    ino_t FInode;
    StampClock FClock;
    std::optional<std::int64_t> FWriter;
    std::uint64_t FNextId;
};

} // namespace vm::engine
