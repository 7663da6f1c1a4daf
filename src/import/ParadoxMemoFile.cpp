#include "ParadoxMemoFile.h"

#include "ByteOrder.h"
#include "engine/EngineError.h"

namespace vm::import {

using namespace vm::engine;

namespace {

// The file is made of blocks of whole 4 KiB chunks; the first is the header block.
constexpr std::uint32_t kChunk = 0x1000;
constexpr unsigned char kHeaderBlock = 0;
constexpr unsigned char kSingleBlobBlock = 2;
constexpr unsigned char kSubAllocatedBlock = 3;

// A single-blob block: type, chunk count, blob length, modification number, then the data.
constexpr std::size_t kSingleBlobHeader = 9;

// A suballocated block holds up to 64 small blobs in 16-byte slots, found through an index of
// 5-byte entries after a 12-byte block header: slot number, slot count, modification number,
// bytes used in the last slot (1..16; 0 marks a deleted entry).
constexpr std::uint8_t kSingleBlobIndex = 0xFF;
constexpr std::uint32_t kIndexEntries = 64;
constexpr std::size_t kIndexAt = 12;
constexpr std::size_t kIndexEntrySize = 5;
constexpr std::uint32_t kSlot = 16;
constexpr std::size_t kFirstDataByte = kIndexAt + kIndexEntries * kIndexEntrySize;

} // namespace

ParadoxMemoFile::ParadoxMemoFile(std::unique_ptr<ByteSource> source) : FSource(std::move(source)) {
    unsigned char head[3] = {};
    if (FSource->Size() < kChunk)
        throw EngineError(ErrorCode::TableDamaged, Name() + ": not a Paradox memo file: it has " +
                                                       std::to_string(FSource->Size()) +
                                                       " bytes, fewer than its header block");
    FSource->ReadAt(0, head, sizeof head);
    if (head[0] != kHeaderBlock)
        throw EngineError(ErrorCode::TableDamaged, Name() + ": not a Paradox memo file (no header block)");
}

std::string ParadoxMemoFile::Read(std::uint32_t pointer, std::uint32_t length, const std::string& where) {
    const auto damaged = [&](const std::string& what) {
        return EngineError(ErrorCode::TableDamaged, where + ": memo in " + Name() + ": " + what);
    };
    const std::uint64_t fileSize = FSource->Size();
    const std::uint32_t blockAt = pointer & ~0xFFu;
    const std::uint8_t index = pointer & 0xFFu;
    if (blockAt % kChunk != 0 || blockAt < kChunk)
        throw damaged("pointer " + std::to_string(blockAt) + " is not the offset of a data block");
    // The last block of a file may stop where its data does, so each part is checked on its own.
    if (blockAt + static_cast<std::uint64_t>(kSingleBlobHeader) > fileSize)
        throw damaged("pointer " + std::to_string(blockAt) + " is past the end of the file (" +
                      std::to_string(fileSize) + " bytes)");

    unsigned char blockHeader[kSingleBlobHeader];
    FSource->ReadAt(blockAt, blockHeader, sizeof blockHeader);
    const std::uint64_t blockSize = static_cast<std::uint64_t>(LittleEndian16(blockHeader + 1)) * kChunk;

    std::uint64_t dataAt = 0;
    if (index == kSingleBlobIndex) {
        if (blockHeader[0] != kSingleBlobBlock)
            throw damaged("block " + std::to_string(blockAt) + " does not hold a single memo");
        const std::uint32_t stored = LittleEndian32(blockHeader + 3);
        if (stored != length)
            throw damaged("the record says " + std::to_string(length) + " bytes, the memo block " +
                          std::to_string(stored));
        if (kSingleBlobHeader + static_cast<std::uint64_t>(length) > blockSize)
            throw damaged("a memo of " + std::to_string(length) + " bytes overruns its block of " +
                          std::to_string(blockSize));
        dataAt = blockAt + kSingleBlobHeader;
    } else {
        if (index >= kIndexEntries)
            throw damaged("entry " + std::to_string(index) + " is past a block's index of " +
                          std::to_string(kIndexEntries));
        if (blockHeader[0] != kSubAllocatedBlock)
            throw damaged("block " + std::to_string(blockAt) + " does not hold small memos");
        const std::uint64_t entryAt = blockAt + kIndexAt + index * kIndexEntrySize;
        if (entryAt + kIndexEntrySize > fileSize)
            throw damaged("entry " + std::to_string(index) + " of block " + std::to_string(blockAt) +
                          " is past the end of the file (" + std::to_string(fileSize) + " bytes)");
        unsigned char entry[kIndexEntrySize];
        FSource->ReadAt(entryAt, entry, sizeof entry);
        const std::uint32_t firstSlot = entry[0];
        const std::uint32_t slots = entry[1];
        const std::uint32_t lastSlotBytes = entry[4];
        if (firstSlot == 0 || slots == 0 || lastSlotBytes == 0 || lastSlotBytes > kSlot)
            throw damaged("entry " + std::to_string(index) + " of block " + std::to_string(blockAt) +
                          " holds no memo");
        const std::uint32_t stored = (slots - 1) * kSlot + lastSlotBytes;
        if (stored != length)
            throw damaged("the record says " + std::to_string(length) + " bytes, the memo block " +
                          std::to_string(stored));
        const std::uint64_t offsetInBlock = static_cast<std::uint64_t>(firstSlot) * kSlot;
        if (offsetInBlock < kFirstDataByte || offsetInBlock + length > kChunk)
            throw damaged("entry " + std::to_string(index) + " of block " + std::to_string(blockAt) +
                          " points outside the block");
        dataAt = blockAt + offsetInBlock;
    }
    if (dataAt + length > fileSize)
        throw damaged("a memo of " + std::to_string(length) + " bytes at offset " + std::to_string(dataAt) +
                      " runs past the end of the file (" + std::to_string(fileSize) + " bytes)");
    std::string data(length, '\0');
    FSource->ReadAt(dataAt, data.data(), data.size());
    return data;
}

} // namespace vm::import
