#include "ByteSource.h"

#include "engine/EngineError.h"
#include "engine/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::import {

using namespace vm::engine;

void ByteSource::CheckRange(std::uint64_t offset, std::size_t count) const {
    if (offset > Size() || count > Size() - offset)
        throw EngineError(ErrorCode::TableDamaged, Name() + ": unexpected end of file at offset " +
                                                       std::to_string(offset) + " (the file has " +
                                                       std::to_string(Size()) + " bytes)");
}

FileByteSource::FileByteSource(const std::filesystem::path& file) : FName(file.string()) {
    FFd = OpenRegularFile(file, O_RDONLY, 0, ErrorCode::TableMissing, "a file to import");
    if (FFd < 0)
        throw EngineError(ErrorCode::TableMissing, FName + ": cannot open: " + std::strerror(errno));
    struct stat info {};
    if (::fstat(FFd, &info) != 0) {
        ::close(FFd);
        throw EngineError(ErrorCode::TableMissing, FName + ": cannot read its size");
    }
    FSize = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() {
    ::close(FFd);
}

void FileByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
    CheckRange(offset, count);
    auto* bytes = static_cast<char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(FFd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw EngineError(ErrorCode::Storage, FName + ": read error at offset " + std::to_string(offset));
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
}

void MemoryByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
    CheckRange(offset, count);
    if (count > 0)
        std::memcpy(out, FBytes.data() + offset, count);
}

} // namespace vm::import
