#include "ByteSource.h"

#include "engine/EngineError.h"

#include <cerrno>
#include <cstring>

namespace vm::engine::import {

void ByteSource::CheckRange(std::uint64_t offset, std::size_t count) const {
    if (offset > Size() || count > Size() - offset)
        throw EngineError(ErrorCode::TableDamaged, Name() + ": unexpected end of file at offset " +
                                                       std::to_string(offset) + " (the file has " +
                                                       std::to_string(Size()) + " bytes)");
}

FileByteSource::FileByteSource(const std::filesystem::path& file) : FName(file.string()) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        throw EngineError(ErrorCode::TableMissing, FName + ": is a folder, not a file");
    FStream.open(file, std::ios::binary);
    if (!FStream)
        throw EngineError(ErrorCode::TableMissing, FName + ": cannot open: " + std::strerror(errno));
    FStream.seekg(0, std::ios::end);
    const std::streamoff end = FStream.tellg();
    if (end < 0)
        throw EngineError(ErrorCode::TableMissing, FName + ": cannot read its size");
    FSize = static_cast<std::uint64_t>(end);
}

void FileByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
    CheckRange(offset, count);
    FStream.clear();
    FStream.seekg(static_cast<std::streamoff>(offset));
    FStream.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    if (FStream.gcount() != static_cast<std::streamsize>(count))
        throw EngineError(ErrorCode::Storage, FName + ": read error at offset " + std::to_string(offset));
}

void MemoryByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
    CheckRange(offset, count);
    if (count > 0)
        std::memcpy(out, FBytes.data() + offset, count);
}

} // namespace vm::engine::import
