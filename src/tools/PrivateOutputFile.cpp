#include "PrivateOutputFile.h"

#include "engine/EngineError.h"
#include "engine/FileSync.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vm::tools {

namespace {

using engine::EngineError;
using engine::ErrorCode;

[[noreturn]] void Failed(const std::string& what, const std::filesystem::path& file, int error) {
    throw EngineError(ErrorCode::Storage,
                      "Could not " + what + " " + file.string() + ": " + std::strerror(error) + ".");
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

} // namespace

engine::EngineError TargetExists(const std::filesystem::path& target) {
    return EngineError(ErrorCode::TableExists,
                       target.string() + " already exists; export with --force to replace it.");
}

PrivateOutputFile::PrivateOutputFile(std::filesystem::path target) : FTarget(std::move(target)) {
    const std::string pattern =
        (FolderOf(FTarget) / ("." + FTarget.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        Failed("create a file in the folder of", FTarget, errno);
    FTemporary = name.data();
    // mkstemp's mode is already 0600 less the umask; set it exactly, whatever the umask.
    const bool private_ = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const int error = errno;
    ::close(fd);
    if (!private_) {
        std::filesystem::remove(FTemporary);
        Failed("restrict the permissions of", FTemporary, error);
    }
    FOut.open(FTemporary, std::ios::binary | std::ios::trunc);
    if (!FOut) {
        std::filesystem::remove(FTemporary);
        Failed("write", FTemporary, errno);
    }
}

PrivateOutputFile::~PrivateOutputFile() {
    if (FCommitted)
        return;
    FOut.close();
    std::error_code ignored;
    std::filesystem::remove(FTemporary, ignored);
}

void PrivateOutputFile::Commit(bool replace) {
    FOut.flush();
    const bool written = FOut.good();
    FOut.close();
    if (!written || FOut.fail())
        Failed("write", FTemporary, errno ? errno : EIO);
    engine::SyncFile(FTemporary);
    MoveIntoPlace(replace);
    FCommitted = true;
}

void PrivateOutputFile::MoveIntoPlace(bool replace) {
    if (replace) {
        engine::ReplaceFile(FTemporary, FTarget);
        return;
    }
    // Never over a file that appeared after the command checked for one.
    if (::renameat2(AT_FDCWD, FTemporary.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST)
            throw TargetExists(FTarget);
        // Some file systems cannot rename without replacing; a hard link fails just as well on an
        // existing name.
        if (error != EINVAL && error != ENOSYS)
            Failed("create", FTarget, error);
        if (::link(FTemporary.c_str(), FTarget.c_str()) != 0) {
            const int linkError = errno;
            if (linkError == EEXIST)
                throw TargetExists(FTarget);
            Failed("create", FTarget, linkError);
        }
        std::filesystem::remove(FTemporary);
    }
    engine::SyncFolder(FolderOf(FTarget));
}

} // namespace vm::tools
