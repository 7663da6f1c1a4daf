#include "TableFile.h"

#include "EngineError.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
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


std::uint32_t BigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

bool PowerOfTwoIn(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

// Page 1 as it was before the interrupted commit, from the rollback journal beside the table: the
// journal's first header (its magic, record count, checksum seed, sector and page sizes) and then
// records of a page number, the page and a checksum, each record checked as the storage library
// checks it. std::nullopt when there is no such journal or no intact copy of page 1 in it.
std::optional<std::string> PageOneOfHotJournal(const std::filesystem::path& file) {
    static constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::filesystem::path journal = file;
    journal += "-journal";
    const FileDescriptor fd(OpenRegularFile(journal, O_RDONLY, 0, ErrorCode::TableDamaged, "a journal"));
    struct stat info {};
    unsigned char header[28] = {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 ||
        ::pread(fd.Get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0)
        return std::nullopt;
    const std::uint32_t sector = BigEndian32(header + 20);
    const std::uint32_t pageSize = BigEndian32(header + 24);
    if (!PowerOfTwoIn(sector, 512, 65536) || !PowerOfTwoIn(pageSize, 512, 65536))
        return std::nullopt;
    const std::uint32_t checksumSeed = BigEndian32(header + 12);
    const std::uint64_t recordSize = std::uint64_t{pageSize} + 8;
    const std::uint64_t journalSize = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t records = BigEndian32(header + 8);
    if (records == 0xffffffffu) // not counted yet: as many as the file holds
        records = journalSize > sector ? (journalSize - sector) / recordSize : 0;
    std::string record(static_cast<std::size_t>(recordSize), '\0');
    for (std::uint64_t i = 0; i < records; ++i) {
        const std::uint64_t at = sector + i * recordSize;
        if (at + recordSize > journalSize ||
            ::pread(fd.Get(), record.data(), record.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(record.size()))
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
        if (BigEndian32(bytes) != 1)
            continue;
        std::uint32_t checksum = checksumSeed;
        for (std::int64_t k = static_cast<std::int64_t>(pageSize) - 200; k > 0; k -= 200)
            checksum += bytes[4 + k];
        if (checksum != BigEndian32(bytes + 4 + pageSize))
            return std::nullopt;
        return record.substr(4, pageSize);
    }
    return std::nullopt;
}

// What the first bytes of a table say it is. `size` is the file's, judged only with `judgeSize`.
TableFileInfo IdentifyHead(const std::filesystem::path& file, const unsigned char* head, std::size_t got,
                           std::uintmax_t size, bool judgeSize) {
    if (judgeSize && size == 0)
        ThrowDamaged(file, "the file is empty");

    TableFileInfo result;
    if (got >= 16 && std::memcmp(head, kSqliteMagic, 16) == 0) {
        if (got < kHeadSize)
            ThrowDamaged(file, "truncated header");
        std::uintmax_t pageSize = (head[16] << 8) | head[17];
        if (pageSize == 1)
            pageSize = 65536;
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
            ThrowDamaged(file, "invalid page size");
        if (judgeSize)
            CheckWholePages(file, size, pageSize);
        return result;
    }
    if (got >= kSaltSize) {
        std::memcpy(result.FileSalt.data(), head, kSaltSize);
        if (CostOfSalt(result.FileSalt)) {
            result.Protected = true;
            if (judgeSize)
                CheckWholePages(file, size, kProtectedPageSize);
            return result;
        }
    }
    if (LooksLikeParadoxTable(head, got))
        throw EngineError(ErrorCode::ParadoxTable,
                          "The table " + file.string() +
                              " is an old Paradox table. Bring its records in with 'velmoran-db import " +
                              file.string() + "'.");
    ThrowDamaged(file, "unknown file format");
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
    try {
        return IdentifyHead(file, head, static_cast<std::size_t>(got), size, true);
    } catch (const EngineError& error) {
        // A power cut as page 1 was being written can leave its first sector garbled (or the file
        // short) while the hot journal beside it holds the page as it was: the storage library
        // puts it back when it opens the table, so the table is what that copy says it is.
        if (error.Code() != ErrorCode::TableDamaged)
            throw;
        const std::optional<std::string> pageOne = PageOneOfHotJournal(file);
        if (!pageOne || pageOne->size() < kHeadSize)
            throw;
        return IdentifyHead(file, reinterpret_cast<const unsigned char*>(pageOne->data()), pageOne->size(), size,
                            false);
    }
}

} // namespace vm::engine
