#pragma once
// Reads the password records out of a Paradox table (.DB) and its memo file (.MB), one at a time,
// with our own reader of the file format. Fields are found by name without regard to case; text is
// converted from code page 1252 to UTF-8. Every offset and count is checked against the files'
// sizes: damage is an EngineError naming the file and the record, never a crash or a hang.

#include "ByteSource.h"
#include "ImportText.h"
#include "ParadoxHeader.h"
#include "ParadoxMemoFile.h"
#include "engine/Record.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vm::import {

class ParadoxReader {
public:
    // `memo` may be null when there is no memo file; `memoName` is what an error then calls the
    // missing file. A memo file is needed only by a memo longer than its in-record part.
    // Reads the header and finds the five fields: a missing or mistyped field is
    // ErrorCode::FieldMissing, a damaged header ErrorCode::TableDamaged.
    ParadoxReader(std::unique_ptr<ByteSource> table, std::unique_ptr<ByteSource> memo, std::string memoName,
                  ImportOptions options = {});
    ~ParadoxReader();

    // Opens `tableFile` and the memo file beside it: the same name with the extension ".MB" in any
    // letter case.
    static std::unique_ptr<ParadoxReader> Open(const std::filesystem::path& tableFile,
                                               ImportOptions options = {});
    // The memo file that belongs to `tableFile`, or an empty path when there is none.
    static std::filesystem::path MemoFileOf(const std::filesystem::path& tableFile);

    // The next record in the table's block order, std::nullopt after the last one. A Code stored
    // as blank is std::nullopt; note that a Paradox long integer cannot hold -2147483648, whose
    // encoding is the blank value.
    std::optional<engine::Record> Next();

    // The record count the header declares.
    std::uint32_t RecordCount() const { return FHeader.RecordCount; }
    // 1-based number of the record Next returned last (0 before the first).
    std::uint32_t RecordNumber() const { return FRecordNumber; }
    // The fields of the record Next returned last that were cut to the field size (with Truncate).
    const std::vector<std::string>& CutFields() const { return FCut; }
    const ParadoxHeader& Header() const { return FHeader; }

private:
    bool LoadNextBlock();
    std::string Where() const;
    std::optional<std::int32_t> DecodeCode(const unsigned char* record) const;
    std::optional<std::string> DecodeText(const unsigned char* record, const ParadoxField& field,
                                          const char* name) const;
    std::optional<std::string> DecodeMemo(const unsigned char* record);

    std::unique_ptr<ByteSource> FTable;
    std::unique_ptr<ByteSource> FMemoSource; // until the first memo that needs it
    std::unique_ptr<ParadoxMemoFile> FMemo;
    std::string FMemoName;
    ImportOptions FOptions;
    ParadoxHeader FHeader;
    const ParadoxField* FCode = nullptr;
    const ParadoxField* FWebSite = nullptr;
    const ParadoxField* FUserName = nullptr;
    const ParadoxField* FPassword = nullptr;
    const ParadoxField* FMemoField = nullptr;

    std::vector<bool> FVisited;   // block numbers already read: a chain that loops is damage
    std::uint16_t FNextBlock = 0; // 0 at the end of the chain
    std::vector<unsigned char> FBlock;
    std::uint32_t FRecordsInBlock = 0;
    std::uint32_t FNextInBlock = 0;
    std::uint32_t FRecordNumber = 0;
    std::vector<std::string> FCut;
    bool FEnded = false;
};

} // namespace vm::import
