#pragma once
// An export file only its owner may read (mode 0600), as a stream: the bytes go through a wiped
// buffer into an engine::WholeFile, so an interrupted export leaves no file at all and a finished one
// appears whole.

#include "engine/EngineError.h"
#include "engine/WholeFile.h"

#include <filesystem>
#include <ostream>
#include <streambuf>
#include <vector>

namespace vm::tools {

class PrivateOutputFile {
public:
    // ErrorCode::Storage when the folder cannot take the file.
    explicit PrivateOutputFile(std::filesystem::path target);
    ~PrivateOutputFile();
    PrivateOutputFile(const PrivateOutputFile&) = delete;
    PrivateOutputFile& operator=(const PrivateOutputFile&) = delete;

    std::ostream& Stream() { return FOut; }
    // Writes what is buffered, syncs and puts the file in place. An existing target is replaced only
    // when `replace` is set; otherwise it is ErrorCode::TableExists and stays as it was.
    void Commit(bool replace);

private:
    // Collects the stream's bytes and hands them to the file in large writes; the buffer holds
    // passwords, so it is wiped after every write and when it goes away.
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(engine::WholeFile& file);
        ~Buffer() override;
        void Flush();

    protected:
        int_type overflow(int_type ch) override;
        int sync() override;

    private:
        engine::WholeFile& FFile;
        std::vector<char> FBytes;
    };

    std::filesystem::path FTarget;
    engine::WholeFile FFile;
    Buffer FBuffer;
    std::ostream FOut;
};

// ErrorCode::TableExists for an export target that already exists.
engine::EngineError TargetExists(const std::filesystem::path& target);

} // namespace vm::tools
