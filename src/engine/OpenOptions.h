#pragma once
// Engine-internal knobs for opening a table, used by tests and benchmarks: a storage layer (SQLite VFS)
// of their own, the decision whether the file and its folder count as writable, a clock, and a
// moment to step in.

#include "ChangeStamps.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vm::engine {

struct OpenOptions {
    std::string Vfs; // empty: the default storage layer
    // Decides whether the table opens for writing; empty: IsWritableLocation.
    std::function<bool(const std::filesystem::path& table)> Writable;
    StampClock Clock; // the time of changes; empty: the system clock
    // Called by a merge after it read both copies and before it takes the table's write lock, the
    // moment another program's commit must not be missed.
    std::function<void()> BetweenMergeReadAndWrite;
};

// Why this process may not change the table, empty when it may: the file and its folder must be
// writable (access(2), W_OK; the rollback journal is created beside the file), and the folder
// readable, since a commit is flushed into it.
std::string UnwritableReason(const std::filesystem::path& table);
bool IsWritableLocation(const std::filesystem::path& table);

} // namespace vm::engine
