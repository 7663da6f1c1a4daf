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
    return std::string(FirstCodePoints(utf8, kTextFieldSize));
}

std::optional<std::string> ImportedMemo(std::string utf8) {
    if (utf8.empty())
        return std::nullopt;
    return utf8;
}

} // namespace vm::engine::import
