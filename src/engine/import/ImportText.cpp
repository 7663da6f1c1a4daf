#include "ImportText.h"

#include "Utf8.h"
#include "engine/EngineError.h"
#include "engine/Record.h"

namespace vm::engine::import {

std::optional<std::string> ImportedText(std::string utf8, std::string_view field,
                                        const ImportOptions& options, const std::string& where) {
    if (utf8.empty())
        return std::nullopt;
    const std::size_t characters = CodePointCount(utf8);
    if (characters <= static_cast<std::size_t>(kTextFieldSize))
        return utf8;
    if (!options.Truncate)
        throw EngineError(ErrorCode::InvalidValue,
                          where + ": " + std::string(field) + " has " + std::to_string(characters) +
                              " characters; the table holds at most " + std::to_string(kTextFieldSize) +
                              " (import with --truncate to cut it)");
    return utf8;
}

std::vector<std::string> KeepWholeTexts(Record& record) {
    struct TextField {
        std::optional<std::string>* Value;
        const char* Name;
        const char* MemoLabel;
    };
    const TextField fields[] = {{&record.WebSite, "WebSite", "Full website: "},
                                {&record.UserName, "UserName", "Full user name: "},
                                {&record.Password, "Password", "Full password: "}};
    std::vector<std::string> cut;
    for (const TextField& field : fields) {
        std::optional<std::string>& value = *field.Value;
        if (!value || CodePointCount(*value) <= static_cast<std::size_t>(kTextFieldSize))
            continue;
        std::string memo = record.Memo.value_or(std::string());
        if (!memo.empty())
            memo += memo.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        memo += field.MemoLabel + *value;
        record.Memo = std::move(memo);
        value = std::string(FirstCodePoints(*value, kTextFieldSize));
        cut.emplace_back(field.Name);
    }
    return cut;
}

std::optional<std::string> ImportedMemo(std::string utf8) {
    if (utf8.empty())
        return std::nullopt;
    return utf8;
}

} // namespace vm::engine::import
