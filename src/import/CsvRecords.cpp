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
                                                    Field(FieldId::UserName).Name,
                                                    Field(FieldId::Password).Name, Field(FieldId::Memo).Name};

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

// KeePassXC's bin is the group "Recycle Bin" directly under the top group, whatever the top group
// is called ("Root/Recycle Bin", "Passwords/Recycle Bin"), with any groups deleted into it below.
bool InRecycleBin(const std::string& group) {
    const std::string bin = "Recycle Bin";
    const std::size_t slash = group.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string rest = group.substr(slash + 1);
    return rest == bin || rest.compare(0, bin.size() + 1, bin + "/") == 0;
}

// The host of a URL ("https://ann@mail.example.org:8443/login" -> "mail.example.org"); the whole
// text when it has none.
std::string HostOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const std::size_t at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1); // an IPv6 address keeps its brackets
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return host.empty() ? url : host;
}

// The exports of other password managers, known by their header. Column names are compared in
// lower case; every column not named here that is not empty in a row becomes a memo line
// "Column: value".
struct ForeignLayout {
    CsvLayout Layout;
    const char* Header; // as the message about an unknown header shows it
    std::vector<const char*> Required;
    const char* WebSite;
    const char* UserName;
    const char* Password;
    const char* Memo; // nullptr: the layout has no notes column (or it may be missing)
    // Bookkeeping that means nothing outside the manager that wrote it: icon numbers, times, ids,
    // flags. Left out of the memo.
    std::vector<const char*> LeftOut;
};

const std::vector<ForeignLayout>& ForeignLayouts() {
    static const std::vector<ForeignLayout> layouts = {
        {CsvLayout::KeePassXC,
         "Group,Title,Username,Password,URL,Notes,... (KeePassXC)",
         {"title", "username", "password", "notes"},
         "title",
         "username",
         "password",
         "notes",
         {"icon", "last modified", "created"}},
        {CsvLayout::Bitwarden,
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp "
         "(Bitwarden)",
         {"type", "name", "login_username", "login_password"},
         "name",
         "login_username",
         "login_password",
         "notes",
         {"favorite", "reprompt", "type"}},
        {CsvLayout::Chrome,
         "name,url,username,password,note (Chrome, Chromium)",
         {"name", "url", "username", "password"},
         "name",
         "username",
         "password",
         "note",
         {}},
        // The website is the host of the URL; the whole URL stays as a memo line.
        {CsvLayout::Firefox,
         "url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged (Firefox)",
         {"url", "username", "password", "httprealm", "formactionorigin"},
         nullptr,
         "username",
         "password",
         nullptr,
         {"guid", "timecreated", "timelastused", "timepasswordchanged"}},
    };
    return layouts;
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
        if (!name)
            return -1;
        const auto it = columnOf.find(Lowercase(name));
        return it == columnOf.end() ? -1 : it->second;
    };
    const auto hasAll = [&](const std::vector<const char*>& names) {
        return std::all_of(names.begin(), names.end(), [&](const char* name) { return column(name) >= 0; });
    };
    FColumnCount = header->Fields.size();

    std::string ownMissing;
    for (const char* name : kOwnColumns)
        if (column(name) < 0)
            ownMissing += (ownMissing.empty() ? "" : ", ") + std::string(name);
    if (ownMissing.empty()) {
        FLayout = CsvLayout::Velmoran;
        FColumns = {column(kOwnColumns[0]), column(kOwnColumns[1]), column(kOwnColumns[2]),
                    column(kOwnColumns[3]), column(kOwnColumns[4])};
        return;
    }
    const auto& layouts = ForeignLayouts();
    const auto known = std::find_if(layouts.begin(), layouts.end(),
                                    [&](const ForeignLayout& layout) { return hasAll(layout.Required); });
    if (known == layouts.end()) {
        std::string understood = std::string("  ") + kOwnColumns[0];
        for (std::size_t i = 1; i < kOwnColumns.size(); ++i)
            understood += std::string(",") + kOwnColumns[i];
        understood += " (velmoran-db export)";
        for (const ForeignLayout& layout : layouts)
            understood += std::string("\n  ") + layout.Header;
        throw EngineError(
            ErrorCode::FieldMissing,
            where + ": the header is not one import understands (for our own it is missing " + ownMissing +
                "). It understands these headers, in any order and letter case:\n" + understood);
    }
    FLayout = known->Layout;
    FColumns = {-1, column(known->WebSite), column(known->UserName), column(known->Password),
                column(known->Memo)};
    if (FLayout == CsvLayout::KeePassXC)
        FGroup = column("Group");
    if (FLayout == CsvLayout::Bitwarden)
        FType = column("type");
    if (FLayout == CsvLayout::Firefox)
        FUrl = column("url");
    const auto leftOut = [&](const std::string& name) {
        return std::any_of(known->LeftOut.begin(), known->LeftOut.end(),
                           [&](const char* out) { return name == Lowercase(out); });
    };
    for (std::size_t i = 0; i < header->Fields.size(); ++i) {
        const int index = static_cast<int>(i);
        if (header->Fields[i].empty() || leftOut(Lowercase(header->Fields[i])) || index == FColumns.WebSite ||
            index == FColumns.UserName || index == FColumns.Password || index == FColumns.Memo)
            continue;
        FMemoColumns.emplace_back(index, header->Fields[i]);
    }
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
        if (FType >= 0 && Lowercase(row->Fields[FType]) != "login") {
            ++FNotLogins;
            continue;
        }
        break;
    }
    auto& fields = row->Fields;
    Record record;
    if (FColumns.Code >= 0)
        record.Code = ParseCode(fields[FColumns.Code], where);
    std::string website = FUrl >= 0 ? HostOf(fields[FUrl]) : std::move(fields[FColumns.WebSite]);
    record.WebSite = ImportedText(std::move(website), Field(FieldId::WebSite).Name, FOptions, where);
    record.UserName =
        ImportedText(std::move(fields[FColumns.UserName]), Field(FieldId::UserName).Name, FOptions, where);
    record.Password =
        ImportedText(std::move(fields[FColumns.Password]), Field(FieldId::Password).Name, FOptions, where);
    std::string memo = FColumns.Memo >= 0 ? std::move(fields[FColumns.Memo]) : std::string();
    const std::string lineBreak = memo.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    for (const auto& [index, name] : FMemoColumns) {
        const std::string& value = fields[index];
        // Every entry is in the top group; saying so on each record would only be noise.
        if (value.empty() || (index == FGroup && value.find('/') == std::string::npos))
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
