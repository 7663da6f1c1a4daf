#include "FileSync.h"

#include "EngineError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::engine {

void SyncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw EngineError(ErrorCode::Storage,
                          "Could not write " + path.string() + ": " + std::strerror(error) + ".");
    }
    ::close(fd);
}

void CreateFoldersDurably(const std::filesystem::path& dir) {
    const std::filesystem::path absolute = std::filesystem::absolute(dir).lexically_normal();
    std::filesystem::path built;
    for (const auto& part : absolute) {
        built /= part;
        if (part.empty() || built == built.root_path())
            continue;
        if (::mkdir(built.c_str(), 0777) == 0) {
            SyncFolder(built.parent_path());
            continue;
        }
        if (errno != EEXIST)
            throw EngineError(ErrorCode::Storage,
                              "Could not create the folder " + built.string() + ": " + std::strerror(errno) + ".");
    }
}

} // namespace vm::engine
