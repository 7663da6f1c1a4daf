#pragma once
// Records on their way into and out of the table: the checks a stored record must pass, and reading
// one back from a statement's row.

#include "Record.h"

#include <filesystem>

namespace vm::engine {

class StatementUse;

// The record as it is stored: empty text becomes NULL. Throws ErrorCode::InvalidValue for a missing
// Code, text that is not UTF-8 or holds a NUL, or a text field over `textSize` characters (the
// table's size).
Record StoredForm(const Record& record, int textSize);

// Binds Code, WebSite, UserName, Password and Memo to parameters 1..5.
void BindRecord(StatementUse& use, const Record& record);

// Reads columns 0..4 (Code, WebSite, UserName, Password, Memo). A Code outside 32 bits means the file
// was not written by this engine: ErrorCode::TableDamaged.
Record ReadRecord(const StatementUse& use, const std::filesystem::path& table);

} // namespace vm::engine
