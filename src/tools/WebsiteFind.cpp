#include "WebsiteFind.h"

#include "CommandTable.h"

#include "engine/Utf8.h"

namespace vm::tools {

std::optional<FoundRecord> FindAsTheWindowDoes(engine::Table& table, const std::string& text) {
    if (!engine::IsValidUtf8(text))
        throw UsageError{"the TEXT is not UTF-8"};
    // The search key is cut to the field's size, as a text typed into the record would be.
    const std::string key(engine::FirstCodePoints(text, table.TextFieldSize()));
    if (auto record = table.Nearest(key.empty() ? std::nullopt : std::optional(key)))
        return FoundRecord{std::move(*record), true};
    if (auto record = table.Last())
        return FoundRecord{std::move(*record), false};
    return std::nullopt;
}

} // namespace vm::tools
