#pragma once
// A copy of the whole table, schema and records, written into a new file through SQLCipher's export:
// the password change (under a new key) and the backup (under the same key) both make one.

#include "Connection.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vm::engine {

// SQLite's rollback journal beside a database file while it is written.
inline std::filesystem::path JournalOf(const std::filesystem::path& file) {
    std::filesystem::path journal = file;
    journal += "-journal";
    return journal;
}

// Copies the table into `target`, an empty file, in one read transaction, so the copy is one
// consistent state even while other processes write. `keyText` is the copy's raw key; empty for no
// protection; std::nullopt for the table's own key.
void CopyTableInto(Connection& db, const std::filesystem::path& target, std::optional<std::string_view> keyText);

} // namespace vm::engine
