#pragma once
// Opening a file that must be a regular file: a FIFO, device or socket in its place never blocks
// the open (O_NONBLOCK until fstat has judged it) and is refused with a message naming the path
// and what it is.

#include "EngineError.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vm::engine {

// "a FIFO", "a folder", "a socket", "a device", "a symbolic link", "a regular file".
std::string FileKindName(mode_t mode);

// open(2) with `flags` (plus O_CLOEXEC), then fstat: the descriptor, in blocking mode, of a regular
// file. -1 with errno set when open itself fails. Anything but a regular file (and, with
// O_NOFOLLOW, a symbolic link) throws `code`: "<path> is a FIFO, not a <what>."
int OpenRegularFile(const std::filesystem::path& file, int flags, mode_t mode, ErrorCode code,
                    std::string_view what);

// Closes a descriptor when it goes away.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : FFd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int FFd = -1;
};

} // namespace vm::engine
