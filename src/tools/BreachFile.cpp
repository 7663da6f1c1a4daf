#include "BreachFile.h"

#include "engine/EngineError.h"
#include "engine/SecretBuffer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::tools {

namespace {

constexpr std::size_t kHashDigits = 40;
// Longer than any line of the file ("HASH:COUNT" and a CR LF); a read of this much holds one.
constexpr std::size_t kLineReach = 128;

[[noreturn]] void Fail(const std::string& message) {
    throw engine::EngineError(engine::ErrorCode::TableDamaged, message);
}

} // namespace

BreachFile::BreachFile(const std::string& path) : FPath(path) {
    FFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (FFile < 0)
        Fail(path + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(FFile, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(FFile);
        Fail(path + " is not a regular file");
    }
    FSize = static_cast<std::uint64_t>(info.st_size);
    if (FSize == 0) {
        ::close(FFile);
        Fail(path + " is empty; a Pwned Passwords file of SHA-1 HASH:COUNT lines is needed");
    }
    try {
        LineAt(0);
    } catch (...) {
        ::close(FFile);
        throw;
    }
}

BreachFile::~BreachFile() {
    ::close(FFile);
}

std::string BreachFile::Read(std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(FFile, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(FPath + ": " + std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

BreachFile::Line BreachFile::LineAt(std::uint64_t start) {
    const std::string bytes = Read(start, kLineReach);
    const std::size_t newline = bytes.find('\n');
    const std::string where = FPath + ", byte " + std::to_string(start);
    if (newline == std::string::npos && start + bytes.size() < FSize)
        Fail(where + ": a line longer than a HASH:COUNT line; this is not a Pwned Passwords SHA-1 file");
    std::string_view text(bytes.data(), newline == std::string::npos ? bytes.size() : newline);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);

    Line line;
    line.Start = start;
    line.End = start + (newline == std::string::npos ? bytes.size() : newline + 1);
    const std::size_t colon = text.find(':');
    if (colon != kHashDigits)
        Fail(where + ": not a HASH:COUNT line of a 40-digit SHA-1; this is not a Pwned Passwords SHA-1 file");
    line.Hash.assign(text.substr(0, kHashDigits));
    for (char& c : line.Hash) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            Fail(where + ": the hash holds a character that is not a hex digit");
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string_view count = text.substr(colon + 1);
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), line.Count);
    if (count.empty() || error != std::errc() || end != count.data() + count.size())
        Fail(where + ": the count after the hash is not a whole number");
    return line;
}

std::optional<BreachFile::Line> BreachFile::LineFrom(std::uint64_t offset) {
    std::uint64_t start = offset;
    if (offset > 0) {
        // A line starts just after a line break; look from the byte before `offset` on.
        const std::string bytes = Read(offset - 1, kLineReach);
        const std::size_t newline = bytes.find('\n');
        if (newline == std::string::npos) {
            if (offset - 1 + bytes.size() >= FSize)
                return std::nullopt;
            Fail(FPath + ", byte " + std::to_string(offset) +
                 ": a line longer than a HASH:COUNT line; this is not a Pwned Passwords SHA-1 file");
        }
        start = offset + newline;
    }
    if (start >= FSize)
        return std::nullopt;
    return LineAt(start);
}

std::optional<std::uint64_t> BreachFile::Count(std::string_view sha1Hex) {
    engine::SecretBuffer wanted(sha1Hex);
    for (std::size_t i = 0; i < wanted.Size(); ++i)
        wanted.Data()[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(wanted.Data()[i])));
    // The line of the hash, if there is one, starts in [low, high); low is always a line's start.
    std::uint64_t low = 0;
    std::uint64_t high = FSize;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        const std::optional<Line> line = LineFrom(middle);
        if (!line || line->Start >= high) {
            high = middle; // no line starts in [middle, high)
            continue;
        }
        const int order = line->Hash.compare(wanted.View());
        if (order == 0)
            return line->Count;
        if (order < 0)
            low = line->End;
        else
            high = line->Start;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> BreachFile::CountOfPassword(std::string_view password) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (!EVP_Digest(password.data(), password.size(), digest.data(), &size, EVP_sha1(), nullptr))
        throw std::runtime_error("the SHA-1 of a password could not be computed");
    engine::SecretBuffer hex;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (unsigned int i = 0; i < size; ++i) {
        hex.Append(kDigits[digest[i] >> 4]);
        hex.Append(kDigits[digest[i] & 0x0F]);
    }
    std::fill(digest.begin(), digest.end(), 0);
    return Count(hex.View());
}

} // namespace vm::tools
