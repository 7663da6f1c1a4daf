#pragma once
// Durable file replacement: flush a file's bytes, then the folder entry that a rename changed.

#include <filesystem>

namespace vm::engine {

// Each throws ErrorCode::Storage with the path when the flush fails.
void SyncFile(const std::filesystem::path& file);
void SyncFolder(const std::filesystem::path& folder);
// Renames `from` over `to` and flushes their folder.
void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace vm::engine
