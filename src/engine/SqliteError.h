#pragma once
// Turns an SQLite result code into the engine error a person can act on.

#include "EngineError.h"

#include <filesystem>

struct sqlite3;

namespace vm::engine {

EngineError SqliteError(sqlite3* db, int rc, const std::filesystem::path& table);
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc, const std::filesystem::path& table);

// The messages of the two record errors, shown to the user as they are.
inline constexpr const char* kKeyViolationMessage = "Key violation.";
inline constexpr const char* kRecordLockedMessage = "Record locked by another user.";

} // namespace vm::engine
