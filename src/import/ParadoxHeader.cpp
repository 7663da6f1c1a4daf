#include "ParadoxHeader.h"

#include "ByteOrder.h"
#include "CodePage1252.h"
#include "engine/EngineError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vm::import {

using namespace vm::engine;

namespace {

// Fixed header offsets (little-endian).
constexpr std::size_t kRecordSizeAt = 0x00;
constexpr std::size_t kHeaderSizeAt = 0x02;
constexpr std::size_t kFileTypeAt = 0x04;
constexpr std::size_t kMaxTableSizeAt = 0x05;
constexpr std::size_t kRecordCountAt = 0x06;
constexpr std::size_t kFileBlocksAt = 0x0C;
constexpr std::size_t kFirstBlockAt = 0x0E;
constexpr std::size_t kFieldCountAt = 0x21;
constexpr std::size_t kEncryptionV3At = 0x25;
constexpr std::size_t kVersionAt = 0x39;
constexpr std::size_t kEncryptionV4At = 0x5C;
constexpr std::size_t kCodePageAt = 0x6A;

// Version 4 and later tables carry a second header section before the field list.
constexpr std::size_t kCommonHeaderEnd = 0x58;
constexpr std::size_t kDataHeaderEnd = 0x78;
constexpr std::uint8_t kFirstVersionWithDataHeader = 5;
// Paradox 7 lengthened the stored table name.
constexpr std::uint8_t kFirstVersionWithLongName = 12;
constexpr std::size_t kShortTableName = 79;
constexpr std::size_t kLongTableName = 261;
constexpr std::size_t kPointerSize = 4;
constexpr std::size_t kBcdSize = 17;
constexpr int kMaxFields = 255;

[[noreturn]] void Damaged(const ByteSource& table, const std::string& what) {
    throw EngineError(ErrorCode::TableDamaged, table.Name() + ": not a readable Paradox table: " + what);
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Reads the header's sequential part: field list, names and sort order.
class SequentialPart {
public:
    SequentialPart(const ByteSource& table, const std::vector<unsigned char>& bytes, std::size_t start)
        : FTable(table), FBytes(bytes), FPos(start) {}

    std::size_t Position() const { return FPos; }

    const unsigned char* Take(std::size_t count, const std::string& what) {
        if (count > FBytes.size() - FPos)
            Damaged(FTable,
                    what + " run past the end of the header (" + std::to_string(FBytes.size()) + " bytes)");
        const unsigned char* at = FBytes.data() + FPos;
        FPos += count;
        return at;
    }

    // A NUL-terminated string; false when the header ends before its NUL.
    bool TakeString(std::string& out) {
        const auto begin = FBytes.begin() + static_cast<std::ptrdiff_t>(FPos);
        const auto end = std::find(begin, FBytes.end(), 0);
        if (end == FBytes.end())
            return false;
        out.assign(begin, end);
        FPos += out.size() + 1;
        return true;
    }

private:
    const ByteSource& FTable;
    const std::vector<unsigned char>& FBytes;
    std::size_t FPos;
};

} // namespace

std::string ParadoxTypeName(std::uint8_t type) {
    switch (static_cast<ParadoxType>(type)) {
    case ParadoxType::Alpha:
        return "alpha";
    case ParadoxType::Date:
        return "date";
    case ParadoxType::Short:
        return "short integer";
    case ParadoxType::Long:
        return "long integer";
    case ParadoxType::Currency:
        return "currency";
    case ParadoxType::Number:
        return "number";
    case ParadoxType::Logical:
        return "logical";
    case ParadoxType::Memo:
        return "memo";
    case ParadoxType::Blob:
        return "binary BLOB";
    case ParadoxType::FormattedMemo:
        return "formatted memo";
    case ParadoxType::Ole:
        return "OLE";
    case ParadoxType::Graphic:
        return "graphic";
    case ParadoxType::Time:
        return "time";
    case ParadoxType::Timestamp:
        return "timestamp";
    case ParadoxType::AutoIncrement:
        return "autoincrement";
    case ParadoxType::Bcd:
        return "BCD";
    case ParadoxType::Bytes:
        return "bytes";
    }
    return "unknown type " + Hex(type);
}

ParadoxHeader ParadoxHeader::Read(ByteSource& table) {
    const std::uint64_t fileSize = table.Size();
    if (fileSize < kCommonHeaderEnd)
        Damaged(table, "the file has " + std::to_string(fileSize) + " bytes, fewer than a header's " +
                           std::to_string(kCommonHeaderEnd));

    unsigned char fixed[kCommonHeaderEnd];
    table.ReadAt(0, fixed, sizeof fixed);

    ParadoxHeader header;
    header.RecordSize = LittleEndian16(fixed + kRecordSizeAt);
    header.HeaderSize = LittleEndian16(fixed + kHeaderSizeAt);
    header.FileType = fixed[kFileTypeAt];
    header.RecordCount = LittleEndian32(fixed + kRecordCountAt);
    header.FileBlocks = LittleEndian16(fixed + kFileBlocksAt);
    header.FirstBlock = LittleEndian16(fixed + kFirstBlockAt);
    header.Version = fixed[kVersionAt];
    const std::uint8_t maxTableSize = fixed[kMaxTableSizeAt];
    const auto fieldCount = static_cast<std::int16_t>(LittleEndian16(fixed + kFieldCountAt));

    if (header.FileType != 0 && header.FileType != 2)
        Damaged(table, "file type " + std::to_string(header.FileType) + " is not a table's data file");
    if (header.Version < 3 || header.Version > kFirstVersionWithLongName)
        Damaged(table, "unknown file version " + Hex(header.Version));
    // Block sizes are whole kilobytes; Paradox 7 goes up to 32 KiB.
    if (maxTableSize < 1 || maxTableSize > 32)
        Damaged(table, "block size code " + std::to_string(maxTableSize) + " is out of range");
    header.BlockSize = maxTableSize * 0x400u;

    const bool dataHeader = header.Version >= kFirstVersionWithDataHeader;
    const std::size_t fieldListAt = dataHeader ? kDataHeaderEnd : kCommonHeaderEnd;
    if (header.HeaderSize < fieldListAt)
        Damaged(table, "header size " + std::to_string(header.HeaderSize) + " is too small");
    if (header.HeaderSize > fileSize)
        Damaged(table, "header size " + std::to_string(header.HeaderSize) + " is past the end of the file (" +
                           std::to_string(fileSize) + " bytes)");

    std::vector<unsigned char> bytes(header.HeaderSize);
    table.ReadAt(0, bytes.data(), bytes.size());

    const std::uint32_t encryption =
        LittleEndian32(bytes.data() + (dataHeader ? kEncryptionV4At : kEncryptionV3At));
    if (encryption != 0)
        throw EngineError(ErrorCode::TableDamaged,
                          table.Name() +
                              ": the table is encrypted with a Paradox password; remove the password "
                              "in the program that made it, then import it");
    header.CodePage = dataHeader ? LittleEndian16(bytes.data() + kCodePageAt) : 0;

    if (fieldCount < 1 || fieldCount > kMaxFields)
        Damaged(table, "field count " + std::to_string(fieldCount) + " is out of range");
    const auto count = static_cast<std::size_t>(fieldCount);

    SequentialPart part(table, bytes, fieldListAt);
    const std::string fields = std::to_string(count) + " fields";
    const unsigned char* info = part.Take(2 * count, "the types and sizes of " + fields);
    part.Take(kPointerSize * (1 + count), "the name pointers of " + fields);
    part.Take(header.Version >= kFirstVersionWithLongName ? kLongTableName : kShortTableName,
              "the table name after " + fields);

    header.Fields.resize(count);
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ParadoxField& field = header.Fields[i];
        field.Type = info[2 * i];
        field.Size = field.Type == static_cast<std::uint8_t>(ParadoxType::Bcd) ? kBcdSize : info[2 * i + 1];
        const std::string which = "field " + std::to_string(i + 1) + " of " + std::to_string(count);
        if (field.Size == 0)
            Damaged(table, which + " has size 0");
        field.Offset = offset;
        offset += field.Size;
        if (!part.TakeString(field.Name))
            Damaged(table, "the name of " + which + " runs past the end of the header");
    }
    if (offset != header.RecordSize)
        Damaged(table, "the fields take " + std::to_string(offset) + " bytes but a record has " +
                           std::to_string(header.RecordSize));
    if (header.RecordSize + 6u > header.BlockSize)
        Damaged(table, "a record of " + std::to_string(header.RecordSize) +
                           " bytes does not fit a block of " + std::to_string(header.BlockSize));

    // The field numbers and the sort order name follow; the sort order is informative only, so a
    // header without room for it is still read.
    if (bytes.size() - part.Position() >= 2 * count) {
        part.Take(2 * count, "the field numbers of " + fields);
        std::string sortOrder;
        if (part.TakeString(sortOrder))
            header.SortOrder = sortOrder;
    }

    for (std::size_t i = 0; i < count; ++i)
        if (header.Find(header.Fields[i].Name) != &header.Fields[i])
            Damaged(table, "two fields are named " + Cp1252ToUtf8(header.Fields[i].Name));

    const std::uint64_t blocksEnd =
        header.HeaderSize + static_cast<std::uint64_t>(header.FileBlocks) * header.BlockSize;
    if (blocksEnd > fileSize)
        Damaged(table, "the header declares " + std::to_string(header.FileBlocks) + " data blocks of " +
                           std::to_string(header.BlockSize) + " bytes but the file ends at " +
                           std::to_string(fileSize) + " (truncated)");
    if (header.RecordCount > 0 && header.FirstBlock == 0)
        Damaged(table,
                "the header declares " + std::to_string(header.RecordCount) + " records but no first block");
    return header;
}

const ParadoxField* ParadoxHeader::Find(std::string_view name) const {
    const auto it = std::find_if(Fields.begin(), Fields.end(), [&](const ParadoxField& field) {
        return SameIgnoringCase(field.Name, name);
    });
    return it == Fields.end() ? nullptr : &*it;
}

} // namespace vm::import
