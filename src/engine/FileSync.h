#pragma once
// Making a folder entry durable: after a rename or link, the folder itself must be flushed.

#include <filesystem>

namespace vm::engine {

// Throws ErrorCode::Storage with the path when the flush fails.
void SyncFolder(const std::filesystem::path& folder);

} // namespace vm::engine
