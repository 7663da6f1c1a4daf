#include "TableFile.h"

#include "EngineError.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::engine {

namespace {

constexpr unsigned char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                            'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr std::size_t kHeadSize = 0x64;

[[noreturn]] void ThrowDamaged(const std::filesystem::path& file, const std::string& why) {
    throw EngineError(ErrorCode::TableDamaged,
                      "The table " + file.string() + " is damaged or is not a password table (" + why + ").");
}

std::string MissingMessage(const std::filesystem::path& file) {
    return "The table " + file.string() + " does not exist. Create it with 'velmoran-db init'.";
}

// A crash can leave a torn last page that SQLite's hot journal repairs; judge the size only without one.
bool HasHotJournal(const std::filesystem::path& file) {
    std::filesystem::path journal = file;
    journal += "-journal";
    struct stat info {};
    return ::stat(journal.c_str(), &info) == 0 && info.st_size > 0;
}

void CheckWholePages(const std::filesystem::path& file, std::uintmax_t size, std::uintmax_t pageSize) {
    if (size < pageSize || size % pageSize != 0) {
        if (!HasHotJournal(file))
            ThrowDamaged(file, "truncated: " + std::to_string(size) + " bytes is not a whole number of " +
                                   std::to_string(pageSize) + "-byte pages");
    }
}

} // namespace

bool LooksLikeParadoxTable(const unsigned char* head, std::size_t size) {
    if (size < 0x3A)
        return false;
    const unsigned headerSize = head[2] | (head[3] << 8);
    const unsigned fileType = head[4];
    const unsigned version = head[0x39];
    return headerSize % 0x400 == 0 && headerSize >= 0x800 && headerSize <= 0x8000 && fileType <= 8 &&
           version >= 3 && version <= 12;
}

TableFileInfo InspectTableFile(const std::filesystem::path& file) {
    const FileDescriptor fd(OpenRegularFile(file, O_RDONLY, 0, ErrorCode::TableDamaged, "a table file"));
    if (!fd.Valid()) {
        const int error = errno;
        if (error == ENOENT)
            throw EngineError(ErrorCode::TableMissing, MissingMessage(file));
        throw EngineError(ErrorCode::Storage,
                          "Cannot read the table " + file.string() + ": " + std::strerror(error) + ".");
    }
    struct stat info {};
    unsigned char head[kHeadSize] = {};
    ssize_t got = -1;
    if (::fstat(fd.Get(), &info) == 0)
        got = ::pread(fd.Get(), head, sizeof head, 0);
    if (got < 0)
        throw EngineError(ErrorCode::Storage,
                          "Cannot read the table " + file.string() + ": " + std::strerror(errno) + ".");
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size == 0)
        ThrowDamaged(file, "the file is empty");

    TableFileInfo result;
    if (got >= 16 && std::memcmp(head, kSqliteMagic, 16) == 0) {
        if (got < static_cast<ssize_t>(kHeadSize))
            ThrowDamaged(file, "truncated header");
        std::uintmax_t pageSize = (head[16] << 8) | head[17];
        if (pageSize == 1)
            pageSize = 65536;
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
            ThrowDamaged(file, "invalid page size");
        CheckWholePages(file, size, pageSize);
        return result;
    }
    if (got >= static_cast<ssize_t>(kSaltSize)) {
        std::memcpy(result.FileSalt.data(), head, kSaltSize);
        if (CostOfSalt(result.FileSalt)) {
            result.Protected = true;
            CheckWholePages(file, size, kProtectedPageSize);
            return result;
        }
    }
    if (LooksLikeParadoxTable(head, static_cast<std::size_t>(got)))
        throw EngineError(ErrorCode::ParadoxTable,
                          "The table " + file.string() +
                              " is an old Paradox table. Bring its records in with 'velmoran-db import " +
                              file.string() + "'.");
    ThrowDamaged(file, "unknown file format");
}

} // namespace vm::engine
