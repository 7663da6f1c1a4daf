#pragma once
// Locks shared between processes, held in a sidecar file beside the table ("Tavik.DB.lck") as
// open-file-description byte-range locks: the kernel drops them when the holder closes the file or
// dies, so a crashed process never leaves a stale lock. One byte per Code (offset Code + 2^31) is
// write-locked while that record is edited; the byte at 2^33 is the table itself, read-locked by
// every shared opener and write-locked by an exclusive one.

#include "Table.h"

#include <cstdint>
#include <filesystem>
#include <set>

namespace vm::engine {

class RecordLocks {
public:
    // Opens the lock file (creating it when the table is writable) and takes the table lock.
    // Throws ErrorCode::TableInUse when the table lock conflicts with another holder's.
    // A lock file this process may not write (another user's) leaves the table read-only: Writable().
    RecordLocks(const std::filesystem::path& table, OpenMode mode, bool readOnly);
    ~RecordLocks();
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    static std::filesystem::path FileFor(const std::filesystem::path& table);

    // False when another holder has the record's lock.
    bool TryLock(std::int32_t code);
    void Unlock(std::int32_t code);
    bool Holds(std::int32_t code) const { return FHeld.count(code) > 0; }
    bool Writable() const { return FWritable; }

private:
    int FFd = -1;
    bool FWritable = false;
    std::set<std::int32_t> FHeld;
};

} // namespace vm::engine
