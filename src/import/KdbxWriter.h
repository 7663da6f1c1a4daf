#pragma once
// Writes password records as a KDBX 4 file: Argon2id, ChaCha20, gzip if asked. One entry per record
// in the top group: Title is the website, UserName and Password (protected) stay, Notes is the memo,
// and the Code is the string attribute "Code". The XML is built in locked memory and only the
// encrypted file leaves it.

#include "KdbxInnerStream.h"

#include "engine/Record.h"
#include "engine/SecretBuffer.h"

#include <cstdint>
#include <string>

namespace vm::import::kdbx {

struct KdbxWriteOptions {
    std::uint64_t MemoryBytes = 64 << 20;
    std::uint64_t Iterations = 3;
    std::uint32_t Parallelism = 2;
    bool Compress = true;

    // Argon2's smallest cost, for tests: no protection against guessing.
    static KdbxWriteOptions CheapestForTests();
};

class KdbxWriter {
public:
    explicit KdbxWriter(KdbxWriteOptions options = {});
    ~KdbxWriter();

    // ErrorCode::InvalidValue naming the record's Code when a text holds a control character that
    // XML cannot carry.
    void Add(const engine::Record& record);
    // The whole file, encrypted under `password`.
    std::string Finish(const engine::SecretBuffer& password);

private:
    void AppendText(std::string_view text);
    void AppendElement(std::string_view name, std::string_view text);
    void AppendString(std::string_view key, const std::optional<std::string>& value, bool isProtected,
                      const engine::Record& record);
    void AppendTimes();
    void AppendUuid();

    KdbxWriteOptions FOptions;
    engine::SecretBuffer FStreamKey;
    InnerStream FStream;
    engine::SecretBuffer FXml;
    std::string FNow; // every entry's times, as 4.x writes them
};

} // namespace vm::import::kdbx
