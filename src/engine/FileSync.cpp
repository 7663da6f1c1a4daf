#include "FileSync.h"

#include "EngineError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vm::engine {

namespace {

void SyncPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw EngineError(ErrorCode::Storage,
                          "Could not write " + path.string() + ": " + std::strerror(error) + ".");
    }
    ::close(fd);
}

} // namespace

void SyncFile(const std::filesystem::path& file) {
    SyncPath(file, O_RDONLY);
}

void SyncFolder(const std::filesystem::path& folder) {
    SyncPath(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
}

void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw EngineError(ErrorCode::Storage,
                          "Could not replace " + to.string() + ": " + std::strerror(errno) + ".");
    SyncFolder(to.parent_path());
}

} // namespace vm::engine
