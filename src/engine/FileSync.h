#pragma once
// Making a folder entry durable: after a rename or link, the folder itself must be flushed.

#include <filesystem>

namespace vm::engine {

// Throws ErrorCode::Storage with the path when the flush fails.
void SyncFolder(const std::filesystem::path& folder);

// Creates every missing folder of `dir`, flushing each new one's parent, so a folder that was
// created survives a power cut with what is put in it. ErrorCode::Storage naming the folder.
void CreateFoldersDurably(const std::filesystem::path& dir);

} // namespace vm::engine
