#pragma once
// A table file built under a name of its own beside its target (a named WholeFile), together with the
// rollback journal SQLite keeps beside it while writing: both go when the process is interrupted or
// the copy is dropped uncommitted, so neither a half-made table nor a journal holding its pages
// outlives the work. A new table, a backup and a password change each build one.

#include "WholeFile.h"

#include <filesystem>
#include <string_view>
#include <sys/stat.h>

namespace vm::engine {

class TableWorkingCopy {
public:
    // "<target><infix>XXXXXX", readable by the owner alone; leftovers of that form that a SIGKILL or
    // a power cut left beside the target are removed first.
    TableWorkingCopy(const std::filesystem::path& target, std::string_view infix);
    ~TableWorkingCopy();
    TableWorkingCopy(const TableWorkingCopy&) = delete;
    TableWorkingCopy& operator=(const TableWorkingCopy&) = delete;

    // Where SQLite writes the copy.
    const std::filesystem::path& Path() const { return FCopy.TemporaryPath(); }
    void KeepOwnership(const struct stat& like) { FCopy.KeepOwnership(like); }
    // The copy, closed by SQLite, takes the target's place (WholeFile::Commit).
    void Commit(ExistingTarget existing);

private:
    WholeFile FCopy;
    RemovedOnSignal FJournal;
    bool FCommitted = false;
};

} // namespace vm::engine
