#include "RecordLocks.h"

#include "EngineError.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vm::engine {

namespace {

constexpr off_t kCodeOffset = off_t{1} << 31;
constexpr off_t kTableByte = off_t{1} << 33;

// 0 when the lock was set, EAGAIN when another open file description holds a conflicting one.
int SetLock(int fd, short type, off_t offset) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    lock.l_pid = 0; // required for open-file-description locks
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    return errno == EACCES ? EAGAIN : errno;
}

[[noreturn]] void ThrowLockError(const std::filesystem::path& file, int error) {
    throw EngineError(ErrorCode::Storage,
                      "Could not lock " + file.string() + ": " + std::strerror(error) + ".");
}

} // namespace

std::filesystem::path RecordLocks::FileFor(const std::filesystem::path& table) {
    std::filesystem::path file = table;
    file += ".lck";
    return file;
}

RecordLocks::RecordLocks(const std::filesystem::path& table, OpenMode mode, bool readOnly) {
    const std::filesystem::path file = FileFor(table);
    // The lock file is never followed through a link nor waited on as a FIFO: another user who
    // could plant one there must not make us create or lock a file of their choosing.
    const auto open = [&](int flags) {
        return OpenRegularFile(file, flags | O_NOFOLLOW, 0600, ErrorCode::Storage, "a lock file");
    };
    if (!readOnly) {
        FFd = open(O_RDWR | O_CREAT);
        FWritable = FFd >= 0;
        if (FFd < 0 && errno != EACCES && errno != EPERM && errno != EROFS)
            ThrowLockError(file, errno);
    }
    if (FFd < 0)
        FFd = open(O_RDONLY);
    if (mode == OpenMode::Exclusive && !FWritable) {
        if (FFd >= 0)
            ::close(FFd);
        throw EngineError(ErrorCode::ReadOnly, "The table " + table.string() +
                                                   " cannot be changed: its lock file " + file.string() +
                                                   " is not writable.");
    }
    // Without a lock file it may open, the table is only read and needs no locks.
    if (FFd < 0)
        return;
    const int error = SetLock(FFd, mode == OpenMode::Exclusive ? F_WRLCK : F_RDLCK, kTableByte);
    if (error == 0)
        return;
    ::close(FFd);
    FFd = -1;
    if (error == EAGAIN)
        throw EngineError(ErrorCode::TableInUse,
                          "The table " + table.string() + " is in use by another program.");
    ThrowLockError(file, error);
}

RecordLocks::~RecordLocks() {
    if (FFd >= 0)
        ::close(FFd);
}

bool RecordLocks::TryLock(std::int32_t code) {
    if (FFd < 0)
        return false;
    const int error = SetLock(FFd, F_WRLCK, kCodeOffset + code);
    if (error == EAGAIN)
        return false;
    if (error != 0)
        throw EngineError(ErrorCode::Storage,
                          std::string("Could not lock the record: ") + std::strerror(error) + ".");
    FHeld.insert(code);
    return true;
}

void RecordLocks::Unlock(std::int32_t code) {
    if (FFd >= 0 && FHeld.erase(code) > 0)
        SetLock(FFd, F_UNLCK, kCodeOffset + code);
}

} // namespace vm::engine
