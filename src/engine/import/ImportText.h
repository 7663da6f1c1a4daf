#pragma once
// What every import reader does with a text value before it becomes a record field.

#include <optional>
#include <string>
#include <string_view>

namespace vm::engine::import {

struct ImportOptions {
    // Cut text longer than a text field to the field's size instead of refusing the import.
    bool Truncate = false;
};

// A short text field's value: empty text is NULL (as the table stores it); text over
// kTextFieldSize characters raises ErrorCode::InvalidValue naming `where` and the field, unless
// options.Truncate, which keeps the first kTextFieldSize characters.
std::optional<std::string> ImportedText(std::string utf8, std::string_view field,
                                        const ImportOptions& options, const std::string& where);

// A memo's value: any length; empty text is NULL.
std::optional<std::string> ImportedMemo(std::string utf8);

} // namespace vm::engine::import
