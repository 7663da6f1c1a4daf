#pragma once
// The header of a Paradox table file (.DB): record layout, data block geometry and field list,
// read and checked against the file's size before any record is touched.

#include "ByteSource.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm::import {

// Field type codes as a Paradox header stores them.
enum class ParadoxType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// "long integer", "alpha", ... or "unknown type 0x2A".
std::string ParadoxTypeName(std::uint8_t type);

struct ParadoxField {
    std::string Name;         // as stored: code page 1252 bytes
    std::uint8_t Type = 0;    // a ParadoxType value, or an unknown one for fields nobody reads
    std::uint16_t Size = 0;   // bytes in the record
    std::uint32_t Offset = 0; // from the start of the record
};

struct ParadoxHeader {
    std::uint16_t RecordSize = 0;
    std::uint16_t HeaderSize = 0;  // the first data block starts here
    std::uint8_t FileType = 0;     // 0 keyed table, 2 unkeyed table
    std::uint32_t BlockSize = 0;   // bytes per data block
    std::uint32_t RecordCount = 0; // as the header declares it
    std::uint16_t FileBlocks = 0;  // data blocks the file holds
    std::uint16_t FirstBlock = 0;  // 1-based; 0 for an empty table
    std::uint8_t Version = 0;      // 3..12: Paradox 3.0 .. 7
    std::uint16_t CodePage = 0;    // the code page recorded at creation; 0 when the version has none
    std::string SortOrder;         // "ANSIINTL", "ascii", ...; empty when absent
    std::vector<ParadoxField> Fields;

    // Reads and checks the header; any inconsistency is ErrorCode::TableDamaged naming the file.
    static ParadoxHeader Read(ByteSource& table);

    // The field with this name, compared without regard to ASCII letter case; nullptr when absent.
    const ParadoxField* Find(std::string_view name) const;
};

} // namespace vm::import
