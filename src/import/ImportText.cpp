#include "ImportText.h"

#include "engine/EngineError.h"
#include "engine/Fields.h"
#include "engine/MemoLines.h"
#include "engine/Record.h"
#include "engine/Utf8.h"

namespace vm::import {

using namespace vm::engine;

std::optional<std::string> ImportedText(std::string utf8, std::string_view field,
                                        const ImportOptions& options, const std::string& where) {
    if (utf8.empty())
        return std::nullopt;
    const std::size_t characters = CodePointCount(utf8);
    if (characters <= static_cast<std::size_t>(options.TextSize))
        return utf8;
    if (!options.Truncate)
        throw EngineError(ErrorCode::InvalidValue,
                          where + ": " + std::string(field) + " has " + std::to_string(characters) +
                              " characters; the table holds at most " + std::to_string(options.TextSize) +
                              (options.TextSize < kMaxTextFieldSize
                                   ? " (widen the table with 'velmoran-db widen', or import with --truncate to cut it)"
                                   : " (import with --truncate to cut it)"));
    return utf8;
}

std::vector<std::string> KeepWholeTexts(Record& record, const ImportOptions& options) {
    struct CutField {
        FieldId Id;
        const char* MemoLabel;
    };
    static constexpr CutField kCuttable[] = {{FieldId::WebSite, "Full website: "},
                                             {FieldId::UserName, "Full user name: "},
                                             {FieldId::Password, "Full password: "}};
    std::vector<std::string> cut;
    for (const CutField& field : kCuttable) {
        std::optional<std::string>& value = *TextOf(record, field.Id);
        if (!value || CodePointCount(*value) <= static_cast<std::size_t>(options.TextSize))
            continue;
        AppendMemoLine(record.Memo, field.MemoLabel + *value);
        value = std::string(FirstCodePoints(*value, options.TextSize));
        cut.emplace_back(Field(field.Id).Name);
    }
    return cut;
}

std::optional<std::string> ImportedMemo(std::string utf8) {
    if (utf8.empty())
        return std::nullopt;
    return utf8;
}

} // namespace vm::import
