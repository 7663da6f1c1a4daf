#pragma once
// The record the program's website search makes current for a text, as find and clip show it.

#include "engine/Table.h"

#include <optional>
#include <string>

namespace vm::tools {

struct FoundRecord {
    engine::Record Record;
    // False when no website sorts at or after the text, so the search fell back to the last record.
    bool AtOrAfter = true;
};

// The first record whose website sorts at or after `text` (case-sensitive, only its first 30
// characters count), else the last record; std::nullopt on an empty table. UsageError for text that
// is not UTF-8.
std::optional<FoundRecord> FindAsTheWindowDoes(engine::Table& table, const std::string& text);

} // namespace vm::tools
