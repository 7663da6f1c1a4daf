#pragma once
// What a file claims to be before SQLite sees it: an unprotected table, a protected one (with the
// salt and cost at its head), or something else that gets a message a person can act on.

#include "KeyDerivation.h"

#include <cstddef>
#include <filesystem>

namespace vm::engine {

struct TableFileInfo {
    bool Protected = false;
    Salt FileSalt{};
};

// Throws ErrorCode::TableMissing, ParadoxTable or TableDamaged (truncated, foreign, random bytes).
TableFileInfo InspectTableFile(const std::filesystem::path& file);

// The header of an old Paradox .DB table: header size at offset 2 a multiple of 0x400 in 0x800..0x8000,
// file type at 4 in 0..8, file version at 0x39 in 3..12.
bool LooksLikeParadoxTable(const unsigned char* head, std::size_t size);

// SQLCipher's page size for protected tables (its default, never changed by this engine).
inline constexpr std::uintmax_t kProtectedPageSize = 1024;

} // namespace vm::engine
