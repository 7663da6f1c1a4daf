#pragma once
// The memo file (.MB) beside a Paradox table: the blobs that do not fit in their record.

#include "ByteSource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vm::import {

class ParadoxMemoFile {
public:
    // Checks the memo file's header block; ErrorCode::TableDamaged when it is not a memo file.
    explicit ParadoxMemoFile(std::unique_ptr<ByteSource> source);

    // The blob that a record's memo pointer names: `pointer` is the block's offset with the entry
    // index in its low byte (0xFF for a block holding one blob), `length` the blob's length as the
    // record states it. Every offset is checked against the file; a pointer to anything but a live
    // blob of that length is ErrorCode::TableDamaged naming `where` (the table and record).
    std::string Read(std::uint32_t pointer, std::uint32_t length, const std::string& where);

    const std::string& Name() const { return FSource->Name(); }

private:
    std::unique_ptr<ByteSource> FSource;
};

} // namespace vm::import
