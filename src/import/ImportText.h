#pragma once
// What every import reader does with a text value before it becomes a record field.

#include "engine/Record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm::import {

struct ImportOptions {
    // Cut text longer than a text field to the field's size instead of refusing the import; the
    // whole text is kept in the memo (KeepWholeTexts).
    bool Truncate = false;
    // How many characters the receiving table's text fields hold.
    int TextSize = engine::kClassicTextFieldSize;
};

// A short text field's value: empty text is NULL (as the table stores it); text over
// options.TextSize characters raises ErrorCode::InvalidValue naming `where` and the field, unless
// options.Truncate, which lets it through whole for KeepWholeTexts to cut.
std::optional<std::string> ImportedText(std::string utf8, std::string_view field,
                                        const ImportOptions& options, const std::string& where);

// Cuts every text field of `record` over options.TextSize characters to its first options.TextSize
// and adds the whole text as a last line of the memo ("Full password: ..."), so nothing is lost. The
// names of the fields it cut, in field order.
std::vector<std::string> KeepWholeTexts(engine::Record& record, const ImportOptions& options);

// A memo's value: any length; empty text is NULL.
std::optional<std::string> ImportedMemo(std::string utf8);

} // namespace vm::import
