#pragma once
// What a table remembers of its synced folder, in a small file beside it ("Tavik.DB.sync"): which
// version of each other copy's file it last tried to fold in and how that went, and which state of
// the table it last published. Only names, sizes and times: no record and no key.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vm::engine {

// Enough of a file's metadata to tell that it changed: a sync tool replaces a file (new inode) or
// rewrites it (new size or time).
struct FileStamp {
    std::uint64_t Inode = 0;
    std::int64_t Size = -1;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// std::nullopt when the file is not there (links are not followed).
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

struct SyncCopyRecord {
    std::string File;               // its name in the synced folder, or beside the table for a conflict copy
    std::string Machine;            // as the copy names itself; empty until it could be read
    std::optional<FileStamp> Tried; // the version last folded in or refused; empty: try again
    bool Folded = false;
    std::uint16_t Problem = 0; // the engine code of the refusal (EngineError::NativeCode)
    std::string Why;           // why it was not folded in
    bool operator==(const SyncCopyRecord&) const = default;
};

struct SyncState {
    std::string KeyTag; // the table's key salt when this was written: a new key retries every copy
    std::optional<FileStamp> PublishedFrom; // the table file when its last copy was made
    std::optional<FileStamp> PublishedFile; // the copy file as it was written
    std::vector<SyncCopyRecord> Copies;

    SyncCopyRecord* Find(const std::string& file);
    SyncCopyRecord& Entry(const std::string& file);
    void Drop(const std::string& file);
    bool operator==(const SyncState&) const = default;

    static std::filesystem::path FileFor(const std::filesystem::path& table);
    // An unreadable or foreign file reads as nothing remembered: everything is folded in again,
    // which the merge rules make harmless.
    static SyncState Load(const std::filesystem::path& table);
    void Save(const std::filesystem::path& table) const;
};

} // namespace vm::engine
