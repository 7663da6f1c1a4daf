#include "RecordChoice.h"

#include "CommandTable.h"
#include "RecordOptions.h"
#include "TextMatch.h"

#include "engine/EngineError.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vm::tools {

namespace {

bool IsWholeNumber(const std::string& text) {
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return text.size() > digits && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                                               [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A candidate as it is listed: the password is not kept.
engine::Record WithoutPassword(engine::Record record) {
    if (record.Password)
        engine::SecretBuffer::Wipe(*record.Password);
    record.Password.reset();
    record.Memo.reset();
    return record;
}

std::string Listed(const std::vector<engine::Record>& records) {
    std::string lines;
    for (const engine::Record& record : records)
        lines += "\n  " + RecordLine(record);
    return lines;
}

} // namespace

engine::Record ChooseRecord(engine::Table& table, const std::string& text, std::string_view nothingDone) {
    if (text.empty())
        throw UsageError{"give the Code or the website of the record"};
    if (IsWholeNumber(text)) {
        const std::int32_t code = ParseCode(text, "a Code");
        if (std::optional<engine::Record> record = table.Locate(code))
            return std::move(*record);
        std::string sentence(nothingDone);
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        throw engine::EngineError(engine::ErrorCode::NoCurrentRecord,
                                  NoRecord(code).what() + (" " + sentence) + ".");
    }
    if (!engine::IsValidUtf8(text))
        throw UsageError{"the TEXT is not UTF-8"};

    const std::u32string wanted = CaseFolded(text);
    std::vector<engine::Record> equal;
    std::vector<engine::Record> containing;
    table.Scan([&](const engine::Record& record) {
        if (!record.WebSite)
            return true;
        const std::u32string website = CaseFolded(*record.WebSite);
        if (website == wanted)
            equal.push_back(WithoutPassword(record));
        else if (website.find(wanted) != std::u32string::npos)
            containing.push_back(WithoutPassword(record));
        return true;
    });
    const std::vector<engine::Record>& candidates = !equal.empty() ? equal : containing;
    if (candidates.size() == 1) {
        // Read again by its Code: the scan's copy holds no password, and the record may have gone.
        if (std::optional<engine::Record> record = table.Locate(*candidates.front().Code))
            return std::move(*record);
        throw engine::EngineError(engine::ErrorCode::NoCurrentRecord,
                                  "The " + RecordPhrase(candidates.front()) + " was deleted meanwhile; " +
                                      std::string(nothingDone) + ".");
    }
    if (candidates.empty())
        throw engine::EngineError(engine::ErrorCode::NoCurrentRecord, "No record's website is or contains '" +
                                                                          text + "'; " +
                                                                          std::string(nothingDone) + ".");
    throw engine::EngineError(engine::ErrorCode::NoCurrentRecord,
                              std::to_string(candidates.size()) + " records have a website that " +
                                  (&candidates == &equal ? "is" : "contains") + " '" + text + "'; " +
                                  std::string(nothingDone) + ". Name one by its Code:" + Listed(candidates));
}

} // namespace vm::tools
