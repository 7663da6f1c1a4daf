#pragma once
// A file written whole, durably, or not at all. Its bytes go to an unnamed file (O_TMPFILE) in the
// target's folder, so no signal, not even SIGKILL, can leave part of it behind; once complete it is
// synced, linked in under the target's name and the folder is synced. Where the file system has no
// unnamed files, a named temporary beside the target stands in and is removed on every exit the
// process can see (RemovedOnSignal). A named working copy (for a writer that needs a path, such as
// SQLite) is the same, always named.

#include "RegularFile.h"
#include "RemovedOnSignal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vm::engine {

enum class ExistingTarget { Refuse, Replace };

class WholeFile {
public:
    // An unnamed file where the file system allows it; created with exactly `mode`, whatever the
    // umask. ErrorCode::Storage when the folder cannot take it.
    WholeFile(std::filesystem::path target, mode_t mode);
    // A named working copy "<target><infix>" and twelve random letters beside the target, removed
    // when interrupted; the copies with that infix that a killed process or a power cut left are
    // removed first. While it lives, other processes' clean-up sees it in use.
    static WholeFile NamedBeside(std::filesystem::path target, std::string_view infix, mode_t mode);
    ~WholeFile(); // discards the file unless it was committed
    WholeFile(WholeFile&& other) noexcept;
    WholeFile& operator=(WholeFile&&) = delete;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    int Fd() const { return FFd.Get(); }
    // The working copy's name; empty for an unnamed file.
    const std::filesystem::path& TemporaryPath() const { return FTemporary; }
    // Writes all of `bytes`; ErrorCode::Storage on failure (disk full, file too large).
    void Write(std::string_view bytes);
    // Gives the file this owner, group and mode before it takes the target's place; throws when it
    // cannot, rather than silently changing who may read the target.
    void KeepOwnership(const struct stat& like);
    // Syncs the file, puts it in the target's place and syncs the folder. With Refuse, a target
    // that exists (even one that appeared meanwhile) stays as it was: ErrorCode::TableExists.
    void Commit(ExistingTarget existing);

private:
    WholeFile() = default;
    void CreateNamed(const std::filesystem::path& base, std::string_view infix, mode_t mode);
    void LinkUnnamed(ExistingTarget existing);
    void MoveNamed(ExistingTarget existing);

    std::filesystem::path FTarget;
    std::filesystem::path FTemporary; // empty while the file is unnamed
    FileDescriptor FFd;
    RemovedOnSignal FCleanup;
    bool FCommitted = false;
};

// Removes the named temporaries ".<name>." and twelve random letters that the fallback for file systems without unnamed
// files leaves beside `target` when the power fails between writing one and naming it: each may hold
// what the file was to hold, passwords in the clear for an export.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// Removes the named working copies "<target><infix>" and twelve random letters, and the
// "-journal" SQLite keeps beside one, that a process killed by SIGKILL or a power cut left beside
// `target`. Only regular files of this user whose names have exactly that form and that no living
// process holds in use go; anything else, links and other users' files included, stays.
void RemoveStaleNamedCopies(const std::filesystem::path& target, std::string_view infix);

// The folder a path lies in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& file);

} // namespace vm::engine
