#include "ParadoxReader.h"

#include "ByteOrder.h"
#include "CodePage1252.h"
#include "engine/EngineError.h"
#include "engine/Fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace vm::import {

using namespace vm::engine;

namespace {

// A data block starts with the next block's number, the previous block's number and the offset of
// its last record (negative when it holds none).
constexpr std::size_t kBlockHeader = 6;
// A memo field ends with its pointer into the memo file, its length and a modification number.
constexpr std::size_t kMemoTail = 10;
constexpr std::uint32_t kMaxBlockNumber = 0xFFFF;

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool IsAll(const unsigned char* bytes, std::size_t count, unsigned char value) {
    return std::all_of(bytes, bytes + count, [value](unsigned char b) { return b == value; });
}

// Paradox stores numbers big-endian with the sign bit flipped so that they sort as bytes; all
// zero bytes is the blank value.
std::optional<std::int64_t> DecodeInteger(const unsigned char* bytes, int size) {
    if (IsAll(bytes, static_cast<std::size_t>(size), 0))
        return std::nullopt;
    const std::uint64_t signBit = std::uint64_t{1} << (8 * size - 1);
    const std::uint64_t flipped = BigEndian(bytes, size) ^ signBit;
    return static_cast<std::int64_t>(flipped) -
           ((flipped & signBit) ? static_cast<std::int64_t>(signBit) * 2 : 0);
}

// A positive double has its sign bit set; a negative one is stored with every bit inverted.
std::optional<double> DecodeNumber(const unsigned char* bytes) {
    if (IsAll(bytes, 8, 0))
        return std::nullopt;
    std::uint64_t bits = BigEndian(bytes, 8);
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
    bits = (bits & signBit) ? bits & ~signBit : ~bits;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string FieldNames(const ParadoxHeader& header) {
    std::string names;
    for (const ParadoxField& field : header.Fields)
        names += (names.empty() ? "" : ", ") + Cp1252ToUtf8(field.Name);
    return names;
}

const ParadoxField* Bind(const ParadoxHeader& header, const ByteSource& table, const char* name,
                         std::initializer_list<ParadoxType> types, const char* needed) {
    const ParadoxField* field = header.Find(name);
    if (!field)
        throw EngineError(ErrorCode::FieldMissing, table.Name() + ": the table has no field " + name +
                                                       " (its fields: " + FieldNames(header) + ")");
    const bool typeFits = std::any_of(types.begin(), types.end(), [&](ParadoxType type) {
        return static_cast<std::uint8_t>(type) == field->Type;
    });
    if (!typeFits)
        throw EngineError(ErrorCode::FieldMissing, table.Name() + ": field " + Cp1252ToUtf8(field->Name) +
                                                       " is of type " + ParadoxTypeName(field->Type) + "; " +
                                                       name + " must be " + needed);
    return field;
}

} // namespace

ParadoxReader::ParadoxReader(std::unique_ptr<ByteSource> table, std::unique_ptr<ByteSource> memo,
                             std::string memoName, ImportOptions options)
    : FTable(std::move(table)), FMemoSource(std::move(memo)), FMemoName(std::move(memoName)),
      FOptions(options) {
    FHeader = ParadoxHeader::Read(*FTable);
    FCode = Bind(FHeader, *FTable, Field(FieldId::Code).Name,
                 {ParadoxType::Long, ParadoxType::AutoIncrement, ParadoxType::Short, ParadoxType::Number},
                 "a long integer, short integer, autoincrement or number field");
    FWebSite = Bind(FHeader, *FTable, Field(FieldId::WebSite).Name, {ParadoxType::Alpha}, "an alpha field");
    FUserName = Bind(FHeader, *FTable, Field(FieldId::UserName).Name, {ParadoxType::Alpha}, "an alpha field");
    FPassword = Bind(FHeader, *FTable, Field(FieldId::Password).Name, {ParadoxType::Alpha}, "an alpha field");
    FMemoField = Bind(FHeader, *FTable, Field(FieldId::Memo).Name, {ParadoxType::Memo}, "a memo field");
    // The sizes the field types have, so that decoding can rely on them.
    const auto damagedSize = [&](const ParadoxField& field) {
        return EngineError(ErrorCode::TableDamaged, FTable->Name() + ": field " + Cp1252ToUtf8(field.Name) +
                                                        " of type " + ParadoxTypeName(field.Type) + " has " +
                                                        std::to_string(field.Size) + " bytes");
    };
    const std::uint16_t codeSize = FCode->Type == static_cast<std::uint8_t>(ParadoxType::Short)    ? 2
                                   : FCode->Type == static_cast<std::uint8_t>(ParadoxType::Number) ? 8
                                                                                                   : 4;
    if (FCode->Size != codeSize)
        throw damagedSize(*FCode);
    if (FMemoField->Size <= kMemoTail)
        throw damagedSize(*FMemoField);

    const std::uint64_t dataBytes = FTable->Size() - FHeader.HeaderSize;
    const auto blocksInFile =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes / FHeader.BlockSize, kMaxBlockNumber));
    FVisited.assign(blocksInFile + 1, false);
    FNextBlock = FHeader.FirstBlock;
}

ParadoxReader::~ParadoxReader() = default;

std::filesystem::path ParadoxReader::MemoFileOf(const std::filesystem::path& tableFile) {
    std::filesystem::path exact = tableFile;
    exact.replace_extension(".MB");
    std::error_code error;
    if (std::filesystem::is_regular_file(exact, error))
        return exact;
    // Tables copied from Windows keep whatever letter case their names had there.
    const std::string wanted = Lowercase(exact.filename().string());
    const std::filesystem::path folder =
        tableFile.parent_path().empty() ? std::filesystem::path(".") : tableFile.parent_path();
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (Lowercase(it->path().filename().string()) == wanted && it->is_regular_file(error))
            return it->path();
    }
    return {};
}

std::unique_ptr<ParadoxReader> ParadoxReader::Open(const std::filesystem::path& tableFile,
                                                   ImportOptions options) {
    auto table = std::make_unique<FileByteSource>(tableFile);
    const std::filesystem::path memoFile = MemoFileOf(tableFile);
    std::unique_ptr<ByteSource> memo;
    if (!memoFile.empty())
        memo = std::make_unique<FileByteSource>(memoFile);
    std::filesystem::path expected = tableFile;
    expected.replace_extension(".MB");
    return std::make_unique<ParadoxReader>(std::move(table), std::move(memo),
                                           memoFile.empty() ? expected.string() : memoFile.string(), options);
}

std::string ParadoxReader::Where() const {
    return FTable->Name() + ", record " + std::to_string(FRecordNumber);
}

bool ParadoxReader::LoadNextBlock() {
    if (FNextBlock == 0)
        return false;
    const std::uint16_t number = FNextBlock;
    const std::string where = FTable->Name() + ", data block " + std::to_string(number) + " (after record " +
                              std::to_string(FRecordNumber) + ")";
    if (number >= FVisited.size())
        throw EngineError(ErrorCode::TableDamaged,
                          where + ": the block is past the end of the file (it holds " +
                              std::to_string(FVisited.size() - 1) + " blocks; truncated?)");
    if (FVisited[number])
        throw EngineError(ErrorCode::TableDamaged,
                          where + ": the chain of data blocks loops back to this block");
    FVisited[number] = true;

    FBlock.resize(FHeader.BlockSize);
    FTable->ReadAt(FHeader.HeaderSize + static_cast<std::uint64_t>(number - 1) * FHeader.BlockSize,
                   FBlock.data(), FBlock.size());
    FNextBlock = LittleEndian16(FBlock.data());
    const auto lastRecordAt = static_cast<std::int16_t>(LittleEndian16(FBlock.data() + 4));
    FNextInBlock = 0;
    FRecordsInBlock = 0;
    if (lastRecordAt >= 0) {
        if (lastRecordAt % FHeader.RecordSize != 0)
            throw EngineError(ErrorCode::TableDamaged, where + ": its last record offset " +
                                                           std::to_string(lastRecordAt) +
                                                           " is not a whole number of records");
        FRecordsInBlock = static_cast<std::uint32_t>(lastRecordAt / FHeader.RecordSize) + 1;
        if (kBlockHeader + static_cast<std::uint64_t>(FRecordsInBlock) * FHeader.RecordSize >
            FHeader.BlockSize)
            throw EngineError(ErrorCode::TableDamaged, where + ": " + std::to_string(FRecordsInBlock) +
                                                           " records do not fit in the block");
    }
    return true;
}

std::optional<Record> ParadoxReader::Next() {
    if (FEnded)
        return std::nullopt;
    while (FNextInBlock >= FRecordsInBlock) {
        if (!LoadNextBlock()) {
            FEnded = true;
            if (FRecordNumber != FHeader.RecordCount)
                throw EngineError(ErrorCode::TableDamaged, FTable->Name() + ": the header declares " +
                                                               std::to_string(FHeader.RecordCount) +
                                                               " records but the data blocks hold " +
                                                               std::to_string(FRecordNumber));
            return std::nullopt;
        }
    }
    const unsigned char* record = FBlock.data() + kBlockHeader + FNextInBlock * FHeader.RecordSize;
    ++FNextInBlock;
    ++FRecordNumber;
    if (FRecordNumber > FHeader.RecordCount)
        throw EngineError(ErrorCode::TableDamaged, Where() + ": the header declares only " +
                                                       std::to_string(FHeader.RecordCount) + " records");
    Record result;
    result.Code = DecodeCode(record);
    result.WebSite = DecodeText(record, *FWebSite, Field(FieldId::WebSite).Name);
    result.UserName = DecodeText(record, *FUserName, Field(FieldId::UserName).Name);
    result.Password = DecodeText(record, *FPassword, Field(FieldId::Password).Name);
    result.Memo = DecodeMemo(record);
    FCut = KeepWholeTexts(result, FOptions);
    return result;
}

std::optional<std::int32_t> ParadoxReader::DecodeCode(const unsigned char* record) const {
    const unsigned char* bytes = record + FCode->Offset;
    if (FCode->Type != static_cast<std::uint8_t>(ParadoxType::Number)) {
        const auto value = DecodeInteger(bytes, FCode->Size);
        if (!value)
            return std::nullopt;
        return static_cast<std::int32_t>(*value);
    }
    const auto value = DecodeNumber(bytes);
    if (!value)
        return std::nullopt;
    if (!std::isfinite(*value) || std::trunc(*value) != *value ||
        *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        throw EngineError(ErrorCode::InvalidValue,
                          Where() + ": Code " + std::to_string(*value) +
                              " is not a whole number from -2147483648 to 2147483647");
    return static_cast<std::int32_t>(*value);
}

std::optional<std::string> ParadoxReader::DecodeText(const unsigned char* record, const ParadoxField& field,
                                                     const char* name) const {
    const auto* begin = reinterpret_cast<const char*>(record + field.Offset);
    const std::string_view stored(begin, field.Size);
    const std::string_view text = stored.substr(0, stored.find('\0'));
    return ImportedText(Cp1252ToUtf8(text), name, FOptions, Where());
}

std::optional<std::string> ParadoxReader::DecodeMemo(const unsigned char* record) {
    const unsigned char* field = record + FMemoField->Offset;
    const std::size_t leaderSize = FMemoField->Size - kMemoTail;
    const std::uint32_t pointer = LittleEndian32(field + leaderSize);
    const std::uint32_t length = LittleEndian32(field + leaderSize + 4);
    if (length == 0)
        return std::nullopt;

    std::string bytes;
    if (pointer == 0) {
        // A memo that fits in the record is kept there and nowhere else.
        if (length > leaderSize)
            throw EngineError(ErrorCode::TableDamaged,
                              Where() + ": a memo of " + std::to_string(length) +
                                  " bytes has no pointer into the memo file and only " +
                                  std::to_string(leaderSize) + " bytes in the record");
        bytes.assign(reinterpret_cast<const char*>(field), length);
    } else {
        if (!FMemo) {
            if (!FMemoSource)
                throw EngineError(ErrorCode::TableDamaged,
                                  Where() + ": its memo is kept in the memo file " + FMemoName +
                                      ", which is missing; copy it beside the table");
            FMemo = std::make_unique<ParadoxMemoFile>(std::move(FMemoSource));
        }
        bytes = FMemo->Read(pointer, length, Where());
    }
    // Memo text ends at a NUL, as the old program showed it.
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return ImportedMemo(Cp1252ToUtf8(bytes));
}

} // namespace vm::import
