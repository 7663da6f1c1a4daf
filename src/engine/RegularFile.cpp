#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vm::engine {

std::string FileKindName(mode_t mode) {
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "not a regular file";
}

int OpenRegularFile(const std::filesystem::path& file, int flags, mode_t mode, ErrorCode code,
                    std::string_view what) {
    const int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW on a link fails with ELOOP; say what is there rather than "too many links".
        if (error == ELOOP && (flags & O_NOFOLLOW) != 0)
            throw EngineError(code, file.string() + " is a symbolic link, not " + std::string(what) + ".");
        // A folder opened for writing fails with EISDIR before fstat could name it.
        if (error == EISDIR)
            throw EngineError(code, file.string() + " is a folder, not " + std::string(what) + ".");
        // A socket cannot be opened at all (ENXIO); say what it is.
        struct stat info {};
        if (error == ENXIO && ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            throw EngineError(code, file.string() + " is " + FileKindName(info.st_mode) + ", not " +
                                        std::string(what) + ".");
        errno = error;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EngineError(code, file.string() + " is " + FileKindName(info.st_mode) + ", not " +
                                    std::string(what) + ".");
    }
    if ((flags & O_NONBLOCK) == 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FileDescriptor::~FileDescriptor() {
    Reset();
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other)
        Reset(std::exchange(other.FFd, -1));
    return *this;
}

int FileDescriptor::Release() {
    return std::exchange(FFd, -1);
}

void FileDescriptor::Reset(int fd) {
    if (FFd >= 0)
        ::close(FFd);
    FFd = fd;
}

} // namespace vm::engine
