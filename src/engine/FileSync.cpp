#include "FileSync.h"

#include "EngineError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace vm::engine
