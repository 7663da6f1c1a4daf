#pragma once
// The offline Pwned Passwords file: one "HASH:COUNT" line per breached password, HASH its SHA-1 in
// 40 upper-case hex digits, the lines ordered by hash. It is searched by bisection over byte offsets,
// reading a few hundred bytes per step, so a file of tens of gigabytes costs about 35 reads a lookup
// and is never read whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::tools {

class BreachFile {
public:
    // EngineError when the file cannot be opened or its first line is not "HASH:COUNT".
    explicit BreachFile(const std::string& path);
    ~BreachFile();
    BreachFile(const BreachFile&) = delete;
    BreachFile& operator=(const BreachFile&) = delete;

    // How often the password with this SHA-1 (40 hex digits, any case) was seen in breaches;
    // std::nullopt when the file does not list it.
    std::optional<std::uint64_t> Count(std::string_view sha1Hex);
    // The same for a password: its SHA-1 is computed and wiped.
    std::optional<std::uint64_t> CountOfPassword(std::string_view password);

private:
    struct Line {
        std::uint64_t Start = 0;
        std::uint64_t End = 0; // just past its line break
        std::string Hash;      // upper case
        std::uint64_t Count = 0;
    };
    // The first line that starts at `offset` or after it; std::nullopt past the last.
    std::optional<Line> LineFrom(std::uint64_t offset);
    // The line starting at `start`, which must be a line's start.
    Line LineAt(std::uint64_t start);
    std::string Read(std::uint64_t offset, std::size_t size);

    std::string FPath;
    int FFile = -1;
    std::uint64_t FSize = 0;
};

} // namespace vm::tools
