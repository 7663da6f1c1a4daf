#pragma once
// Random access to the bytes of an input file, so a reader can work on a file or on memory alike.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace vm::import {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The name errors give for this input (a file's path).
    virtual const std::string& Name() const = 0;
    virtual std::uint64_t Size() const = 0;
    // Copies `count` bytes from `offset`. Readers check every range against Size() first so their
    // message can say what was out of range; a range past the end still raises
    // ErrorCode::TableDamaged here rather than reading past it.
    virtual void ReadAt(std::uint64_t offset, void* out, std::size_t count) = 0;

protected:
    void CheckRange(std::uint64_t offset, std::size_t count) const;
};

class FileByteSource final : public ByteSource {
public:
    // ErrorCode::TableMissing when the file cannot be opened or is not a regular file.
    explicit FileByteSource(const std::filesystem::path& file);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    const std::string& Name() const override { return FName; }
    std::uint64_t Size() const override { return FSize; }
    void ReadAt(std::uint64_t offset, void* out, std::size_t count) override;

private:
    std::string FName;
    int FFd = -1;
    std::uint64_t FSize = 0;
};

// Bytes held by the caller, which keeps them alive while the source is used.
class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(std::string name, std::string_view bytes) : FName(std::move(name)), FBytes(bytes) {}

    const std::string& Name() const override { return FName; }
    std::uint64_t Size() const override { return FBytes.size(); }
    void ReadAt(std::uint64_t offset, void* out, std::size_t count) override;

private:
    std::string FName;
    std::string_view FBytes;
};

} // namespace vm::import
