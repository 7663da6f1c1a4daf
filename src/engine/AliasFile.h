#pragma once
// The aliases file: an INI file with one [Alias] section per alias and "path = folder" in it;
// lines starting with '#' or ';' are comments.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vm::engine {

// Alias name -> folder. A missing file has no aliases; an unreadable or malformed one throws
// ErrorCode::EngineStart naming the file (and the line).
std::map<std::string, std::filesystem::path> ReadAliasFile(const std::filesystem::path& file);

// Sets the alias's path, keeping every other line of the file, and replaces the file atomically
// (a temporary file renamed over it), creating its folder when needed.
void WriteAlias(const std::filesystem::path& file, const std::string& alias,
                const std::filesystem::path& dir);

// The synced folder of an alias ("sync = folder" in its section); std::nullopt when it has none.
std::optional<std::filesystem::path> ReadAliasSyncFolder(const std::filesystem::path& file, const std::string& alias);
// Sets the alias's synced folder, or removes it with std::nullopt, keeping every other line.
void WriteAliasSyncFolder(const std::filesystem::path& file, const std::string& alias,
                          const std::optional<std::filesystem::path>& dir);

// ErrorCode::InvalidValue for a folder the alias file cannot keep on one line (control characters).
void CheckAliasFolder(const std::filesystem::path& dir);

bool SameAliasName(const std::string& a, const std::string& b);

} // namespace vm::engine
