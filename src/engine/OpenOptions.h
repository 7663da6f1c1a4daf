#pragma once
// Engine-internal knobs for opening a table, used by tests and benchmarks: a storage layer (SQLite VFS)
// of their own, the decision whether the file and its folder count as writable, and a clock.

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
};

// True when both the file and its folder are writable by this process (access(2), W_OK). The folder
// counts because the rollback journal is created beside the file.
bool IsWritableLocation(const std::filesystem::path& table);

} // namespace vm::engine
