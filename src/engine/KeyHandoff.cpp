#include "KeyHandoff.h"

#include "EngineError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::engine {

namespace {

// Far more than a key's text; a pipe holding more is not a key.
constexpr std::size_t kMaxKeySize = 1024;

} // namespace

FileDescriptor PipeHoldingKey(const SecretBuffer& key) {
    int ends[2] = {-1, -1};
    if (key.Size() > kMaxKeySize || ::pipe2(ends, O_CLOEXEC) != 0)
        throw EngineError(ErrorCode::Storage,
                          std::string("Could not hand the table key over: ") +
                              (key.Size() > kMaxKeySize ? "it is too long" : std::strerror(errno)) + ".");
    FileDescriptor reader(ends[0]);
    FileDescriptor writer(ends[1]);
    // A pipe buffers far more than a key, so this never waits for the reader.
    for (std::string_view rest = key.View(); !rest.empty();) {
        const ssize_t wrote = ::write(writer.Get(), rest.data(), rest.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            throw EngineError(ErrorCode::Storage, std::string("Could not hand the table key over: ") +
                                                      std::strerror(errno) + ".");
        rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    writer.Reset();
    if (::fcntl(reader.Get(), F_SETFD, 0) != 0)
        throw EngineError(ErrorCode::Storage,
                          std::string("Could not hand the table key over: ") + std::strerror(errno) + ".");
    return reader;
}

std::optional<SecretBuffer> TakeHandedKey(int fd) {
    struct stat info {};
    // Standard input, output and error are never the handoff; nor is anything but a pipe, which
    // could be a file or a terminal the program must not read.
    if (fd <= STDERR_FILENO || ::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return std::nullopt;
    FileDescriptor pipe(fd);
    // The writer closed its end before the program started: everything is there to read at once,
    // and a pipe still open for writing is no finished handoff.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;
    SecretBuffer key(kMaxKeySize + 1);
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, key.Data() + size, key.Size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
        if (size > kMaxKeySize)
            return std::nullopt;
    }
    if (size == 0)
        return std::nullopt;
    key.Resize(size);
    return key;
}

} // namespace vm::engine
