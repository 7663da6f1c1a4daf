#pragma once
// A file only its owner may read (mode 0600), written in full under a temporary name in the target's
// folder and renamed into place once it is on disk: an interrupted export leaves no half-written file
// and never a readable one.

#include "engine/EngineError.h"

#include <filesystem>
#include <fstream>
#include <ostream>

namespace vm::tools {

class PrivateOutputFile {
public:
    // Creates the temporary file; ErrorCode::Storage when the folder cannot take it.
    explicit PrivateOutputFile(std::filesystem::path target);
    // Removes the temporary file unless it was committed.
    ~PrivateOutputFile();
    PrivateOutputFile(const PrivateOutputFile&) = delete;
    PrivateOutputFile& operator=(const PrivateOutputFile&) = delete;

    std::ostream& Stream() { return FOut; }
    // Flushes the file to disk and renames it to the target. An existing target is replaced only when
    // `replace` is set; otherwise it is ErrorCode::TableExists and stays as it was.
    void Commit(bool replace);

private:
    void MoveIntoPlace(bool replace);

    std::filesystem::path FTarget;
    std::filesystem::path FTemporary;
    std::ofstream FOut;
    bool FCommitted = false;
};

// ErrorCode::TableExists for an export target that already exists.
engine::EngineError TargetExists(const std::filesystem::path& target);

} // namespace vm::tools
