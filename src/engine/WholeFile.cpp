#include "WholeFile.h"

#include "EngineError.h"
#include "FileSync.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vm::engine {

namespace {

[[noreturn]] void Failed(const std::string& what, const std::filesystem::path& file, int error) {
    throw EngineError(ErrorCode::Storage,
                      "Could not " + what + " " + file.string() + ": " + std::strerror(error) + ".");
}

EngineError Exists(const std::filesystem::path& target) {
    return EngineError(ErrorCode::TableExists, target.string() + " already exists.");
}

// File systems without unnamed files answer O_TMPFILE with one of these.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The random part of every name the engine gives a working copy or temporary: longer than
// mkstemp's six characters and letters only, so a name a person gives a file (a date, "backup",
// "Other1") does not take this shape and is never taken for a leftover.
constexpr std::size_t kRandomLength = 12;
constexpr std::string_view kRandomAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsRandomPart(std::string_view text) {
    return text.size() == kRandomLength && std::all_of(text.begin(), text.end(), [](char c) {
               return kRandomAlphabet.find(c) != std::string_view::npos;
           });
}

std::filesystem::path RandomNameBeside(const std::filesystem::path& target, std::string_view infix) {
    std::string suffix(kRandomLength, ' ');
    for (char& c : suffix)
        c = kRandomAlphabet[randombytes_uniform(kRandomAlphabet.size())];
    std::filesystem::path name = target;
    name += std::string(infix) + suffix;
    return name;
}

// A working copy is in use while the process that made it holds a lock on its first byte (an
// open-file-description lock, released by the kernel when that process ends; SQLite never locks
// that byte). Another process's clean-up leaves such a copy alone.
void MarkInUse(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

// True when another holder marks `file` in use, or when that cannot be told (it cannot be opened).
bool InUse(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// ".NAME" in the folder of NAME: temporaries stay out of a plain listing.
std::filesystem::path HiddenBeside(const std::filesystem::path& target) {
    return FolderOf(target) / ("." + target.filename().string());
}

} // namespace

void RemoveStaleTemporaries(const std::filesystem::path& target) {
    // The fallback's temporaries are ".NAME." and the random part: named copies of ".NAME" with the
    // infix ".".
    RemoveStaleNamedCopies(HiddenBeside(target), ".");
}

void RemoveStaleNamedCopies(const std::filesystem::path& target, std::string_view infix) {
    // Also run at every writable open of a table: plain readdir, no path object per folder entry.
    const std::string prefix = target.filename().string() + std::string(infix);
    constexpr std::string_view kJournal = "-journal";
    const std::filesystem::path folder = FolderOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view suffix = name.substr(prefix.size());
        const bool journal = suffix.size() == kRandomLength + kJournal.size() && suffix.substr(kRandomLength) == kJournal;
        if (journal)
            suffix = suffix.substr(0, kRandomLength);
        if (!IsRandomPart(suffix))
            continue;
        const std::filesystem::path stale = folder / entry->d_name;
        struct stat info {};
        if (::lstat(stale.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // A journal belongs to the copy it lies beside: in use while that copy is.
        if (InUse(journal ? folder / (prefix + std::string(suffix)) : stale))
            continue;
        ::unlink(stale.c_str());
    }
    ::closedir(dir);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

WholeFile::WholeFile(std::filesystem::path target, mode_t mode) : FTarget(std::move(target)) {
    RemoveStaleTemporaries(FTarget);
    const int fd = ::open(FolderOf(FTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if (!NoUnnamedFiles(error))
            Failed("create a file in the folder of", FTarget, error);
        CreateNamed(HiddenBeside(FTarget), ".", mode);
        return;
    }
    FFd.Reset(fd);
    // The lock follows the file to the fresh name LinkUnnamed may give it for a moment.
    MarkInUse(fd);
    if (::fchmod(fd, mode) != 0)
        Failed("restrict the permissions of a file for", FTarget, errno);
}

WholeFile WholeFile::NamedBeside(std::filesystem::path target, std::string_view infix, mode_t mode) {
    RemoveStaleNamedCopies(target, infix);
    WholeFile file;
    file.FTarget = std::move(target);
    file.CreateNamed(file.FTarget, infix, mode);
    return file;
}

void WholeFile::CreateNamed(const std::filesystem::path& base, std::string_view infix, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name = RandomNameBeside(base, infix);
        // Registered before it exists: an interrupt between open and registration leaves nothing.
        RemovedOnSignal cleanup(name);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Failed("create a file beside", FTarget, errno);
        }
        FFd.Reset(fd);
        MarkInUse(fd);
        FTemporary = name;
        FCleanup = std::move(cleanup);
        if (::fchmod(fd, mode) != 0)
            Failed("restrict the permissions of", FTemporary, errno);
        return;
    }
    Failed("create a file beside", FTarget, EEXIST);
}

WholeFile::WholeFile(WholeFile&& other) noexcept
    : FTarget(std::move(other.FTarget)), FTemporary(std::exchange(other.FTemporary, {})),
      FFd(std::move(other.FFd)), FCleanup(std::move(other.FCleanup)),
      FCommitted(std::exchange(other.FCommitted, true)) {}

WholeFile::~WholeFile() {
    if (!FCommitted && !FTemporary.empty())
        ::unlink(FTemporary.c_str());
}

void WholeFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(FFd.Get(), bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            Failed("write", FTarget, wrote < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void WholeFile::KeepOwnership(const struct stat& like) {
    struct stat now {};
    if (::fstat(FFd.Get(), &now) != 0)
        Failed("read the owner of a file for", FTarget, errno);
    if ((now.st_uid != like.st_uid || now.st_gid != like.st_gid) &&
        ::fchown(FFd.Get(), like.st_uid, like.st_gid) != 0)
        throw EngineError(ErrorCode::Storage, "Could not give the new " + FTarget.string() +
                                                  " the owner and group of the old one: " +
                                                  std::strerror(errno) + "; nothing was changed.");
    if (::fchmod(FFd.Get(), like.st_mode & 07777) != 0)
        Failed("keep the permissions of", FTarget, errno);
}

void WholeFile::Commit(ExistingTarget existing) {
    if (::fsync(FFd.Get()) != 0)
        Failed("write", FTarget, errno);
    if (FTemporary.empty())
        LinkUnnamed(existing);
    else
        MoveNamed(existing);
    FCommitted = true;
    FCleanup.Release();
    SyncFolder(FolderOf(FTarget));
}

void WholeFile::LinkUnnamed(ExistingTarget existing) {
    const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
    if (existing == ExistingTarget::Refuse) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, FTarget.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno == EEXIST)
            throw Exists(FTarget);
        Failed("create", FTarget, errno);
    }
    // link(2) never replaces: link under a fresh name, then rename that over the target.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name = RandomNameBeside(HiddenBeside(FTarget), ".");
        RemovedOnSignal cleanup(name);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            Failed("create", FTarget, errno);
        }
        if (std::rename(name.c_str(), FTarget.c_str()) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            Failed("replace", FTarget, error);
        }
        return;
    }
    Failed("create", FTarget, EEXIST);
}

void WholeFile::MoveNamed(ExistingTarget existing) {
    if (existing == ExistingTarget::Replace) {
        if (std::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
            Failed("replace", FTarget, errno);
        return;
    }
    // Never over a file that appeared after the caller checked for one.
    if (::renameat2(AT_FDCWD, FTemporary.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    if (error == EEXIST)
        throw Exists(FTarget);
    // Some file systems cannot rename without replacing; a hard link fails just as well on an
    // existing name.
    if (error != EINVAL && error != ENOSYS)
        Failed("create", FTarget, error);
    if (::link(FTemporary.c_str(), FTarget.c_str()) != 0) {
        if (errno == EEXIST)
            throw Exists(FTarget);
        Failed("create", FTarget, errno);
    }
    ::unlink(FTemporary.c_str());
}

} // namespace vm::engine
