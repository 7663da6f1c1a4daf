#include "CsvRecords.h"

#include "engine/EngineError.h"
#include "engine/Fields.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>

namespace vm::import {

using namespace vm::engine;

namespace {

constexpr std::array<const char*, 5> kOwnColumns = {Field(FieldId::Code).Name, Field(FieldId::WebSite).Name,
                                                    Field(FieldId::UserName).Name, Field(FieldId::Password).Name,
                                                    Field(FieldId::Memo).Name};

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::int32_t> ParseCode(const std::string& text, const std::string& where) {
    if (text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw EngineError(ErrorCode::InvalidValue,
                          where + ": Code \"" + text +
                              "\" is not a whole number from -2147483648 to 2147483647");
    return value;
}

// KeePassXC's bin is the group "Recycle Bin" under the root ("Root/Recycle Bin"), with any
// groups deleted into it below.
bool InRecycleBin(const std::string& group) {
    const std::string bin = "Recycle Bin";
    std::string rest = group;
    if (rest.compare(0, 5, "Root/") == 0)
        rest = rest.substr(5);
    return rest == bin || rest.compare(0, bin.size() + 1, bin + "/") == 0;
}

} // namespace

CsvRecordReader::CsvRecordReader(std::istream& in, std::string name, ImportOptions options)
    : FReader(in, std::move(name)), FOptions(options) {
    const std::optional<CsvRow> header = FReader.Next();
    if (!header)
        throw EngineError(ErrorCode::TableDamaged,
                          FReader.Name() + ": the file is empty; a header row is needed");
    const std::string where = FReader.Name() + ", line " + std::to_string(header->Line);

    std::map<std::string, int> columnOf;
    for (std::size_t i = 0; i < header->Fields.size(); ++i) {
        const std::string name = Lowercase(header->Fields[i]);
        if (!columnOf.emplace(name, static_cast<int>(i)).second && !name.empty())
            throw EngineError(ErrorCode::TableDamaged,
                              where + ": the column " + header->Fields[i] + " appears twice");
    }
    const auto column = [&](const char* name) {
        const auto it = columnOf.find(Lowercase(name));
        return it == columnOf.end() ? -1 : it->second;
    };
    const auto missing = [&](std::initializer_list<const char*> names) {
        std::string list;
        for (const char* name : names)
            if (column(name) < 0)
                list += (list.empty() ? "" : ", ") + std::string(name);
        return list;
    };

    const std::string ownMissing = missing({kOwnColumns[0], kOwnColumns[1], kOwnColumns[2], kOwnColumns[3], kOwnColumns[4]});
    const std::string keePassMissing = missing({"Title", "Username", "Password", "Notes"});
    if (ownMissing.empty()) {
        FLayout = CsvLayout::Velmoran;
        FColumns = {column(kOwnColumns[0]), column(kOwnColumns[1]), column(kOwnColumns[2]),
                    column(kOwnColumns[3]), column(kOwnColumns[4])};
    } else if (keePassMissing.empty()) {
        FLayout = CsvLayout::KeePassXC;
        FColumns = {-1, column("Title"), column("Username"), column("Password"), column("Notes")};
        FGroup = column("Group");
        // Everything the record has no field for goes to the memo, but the icon and the times, which
        // mean nothing outside KeePassXC.
        for (std::size_t i = 0; i < header->Fields.size(); ++i) {
            const std::string name = Lowercase(header->Fields[i]);
            if (name.empty() || name == "title" || name == "username" || name == "password" || name == "notes" ||
                name == "icon" || name == "last modified" || name == "created")
                continue;
            FMemoColumns.emplace_back(static_cast<int>(i), header->Fields[i]);
        }
    } else {
        throw EngineError(ErrorCode::FieldMissing,
                          where + ": the header is neither Code,WebSite,UserName,Password,Memo (missing " +
                              ownMissing + ") nor a KeePassXC export (missing " + keePassMissing + ")");
    }
    FColumnCount = header->Fields.size();
}

std::optional<Record> CsvRecordReader::Next() {
    std::optional<CsvRow> row;
    std::string where;
    for (;;) {
        row = FReader.Next();
        if (!row)
            return std::nullopt;
        if (row->Fields.size() == 1 && row->Fields.front().empty() && FColumnCount > 1)
            continue; // a blank line
        FLine = row->Line;
        where = FReader.Name() + ", line " + std::to_string(FLine);
        if (row->Fields.size() != FColumnCount)
            throw EngineError(ErrorCode::TableDamaged, where + ": " + std::to_string(row->Fields.size()) +
                                                           " fields where the header has " +
                                                           std::to_string(FColumnCount));
        if (FGroup >= 0 && InRecycleBin(row->Fields[FGroup])) {
            ++FRecycled;
            continue;
        }
        break;
    }
    auto& fields = row->Fields;
    Record record;
    if (FColumns.Code >= 0)
        record.Code = ParseCode(fields[FColumns.Code], where);
    record.WebSite = ImportedText(std::move(fields[FColumns.WebSite]), Field(FieldId::WebSite).Name, FOptions, where);
    record.UserName = ImportedText(std::move(fields[FColumns.UserName]), Field(FieldId::UserName).Name, FOptions, where);
    record.Password = ImportedText(std::move(fields[FColumns.Password]), Field(FieldId::Password).Name, FOptions, where);
    std::string memo = std::move(fields[FColumns.Memo]);
    const std::string lineBreak = memo.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    for (const auto& [index, name] : FMemoColumns) {
        const std::string& value = fields[index];
        // Every entry is in the root group; saying so on each record would only be noise.
        if (value.empty() || (index == FGroup && value == "Root"))
            continue;
        memo += (memo.empty() ? "" : lineBreak) + name + ": " + value;
    }
    record.Memo = ImportedMemo(std::move(memo));
    FCut = KeepWholeTexts(record, FOptions);
    return record;
}

CsvRecordWriter::CsvRecordWriter(std::ostream& out) : FWriter(out) {
    FWriter.WriteRow({kOwnColumns.begin(), kOwnColumns.end()});
}

void CsvRecordWriter::Write(const Record& record) {
    const std::string code = record.Code ? std::to_string(*record.Code) : std::string();
    const auto text = [](const std::optional<std::string>& value) {
        return value ? std::string_view(*value) : std::string_view();
    };
    FWriter.WriteRow(
        {code, text(record.WebSite), text(record.UserName), text(record.Password), text(record.Memo)});
}

} // namespace vm::import
