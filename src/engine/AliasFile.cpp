#include "AliasFile.h"

#include "EngineError.h"
#include "FileSync.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vm::engine {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

[[noreturn]] void ThrowUnreadable(const std::filesystem::path& file, const std::string& why) {
    throw EngineError(ErrorCode::EngineStart,
                      "Cannot read the alias file " + file.string() + ": " + why + ".");
}

[[noreturn]] void ThrowSyntax(const std::filesystem::path& file, int line, const std::string& why) {
    throw EngineError(ErrorCode::EngineStart, "The alias file " + file.string() + " has an error on line " +
                                                  std::to_string(line) + ": " + why + ".");
}

// The file's text; std::nullopt when it does not exist.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        ThrowUnreadable(file, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        ThrowUnreadable(file, S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            ThrowUnreadable(file, std::strerror(error));
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

bool IsComment(const std::string& trimmed) {
    return trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';';
}

std::optional<std::string> SectionName(const std::string& trimmed) {
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return std::nullopt;
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

bool IsPathKey(const std::string& key) {
    return key.size() == 4 && std::equal(key.begin(), key.end(), "path",
                                         [](unsigned char a, char b) { return std::tolower(a) == b; });
}

std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

bool SameAliasName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::map<std::string, std::filesystem::path> ReadAliasFile(const std::filesystem::path& file) {
    std::map<std::string, std::filesystem::path> aliases;
    const std::optional<std::string> text = ReadWholeFile(file);
    if (!text)
        return aliases;

    std::optional<std::string> section;
    int sectionLine = 0;
    bool sectionHasPath = false;
    const auto closeSection = [&] {
        if (section && !sectionHasPath)
            ThrowSyntax(file, sectionLine, "[" + *section + "] has no 'path = folder'");
    };
    int number = 0;
    for (const std::string& line : SplitLines(*text)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (IsComment(trimmed))
            continue;
        if (const auto name = SectionName(trimmed)) {
            closeSection();
            if (name->empty())
                ThrowSyntax(file, number, "an alias name is missing between '[' and ']'");
            section = *name;
            sectionLine = number;
            sectionHasPath = false;
            continue;
        }
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos)
            ThrowSyntax(file, number, "expected '[alias]' or 'path = folder'");
        const std::string key = Trim(trimmed.substr(0, equals));
        const std::string value = Unquote(Trim(trimmed.substr(equals + 1)));
        if (!section)
            ThrowSyntax(file, number, "'" + key + "' stands before any [alias] section");
        if (!IsPathKey(key))
            continue; // other settings belong to later versions
        if (value.empty())
            ThrowSyntax(file, number, "the path is empty");
        std::filesystem::path dir(value);
        if (dir.is_relative())
            dir = file.parent_path() / dir;
        for (auto it = aliases.begin(); it != aliases.end(); ++it)
            if (SameAliasName(it->first, *section)) {
                aliases.erase(it);
                break;
            }
        aliases[*section] = dir;
        sectionHasPath = true;
    }
    closeSection();
    return aliases;
}

void WriteAlias(const std::filesystem::path& file, const std::string& alias,
                const std::filesystem::path& dir) {
    ReadAliasFile(file); // refuse to rewrite a file we could not read correctly
    const std::optional<std::string> text = ReadWholeFile(file);
    std::vector<std::string> lines = text ? SplitLines(*text) : std::vector<std::string>{};
    const std::string pathLine = "path = " + dir.string();

    bool inAlias = false;
    bool written = false;
    std::optional<std::size_t> sectionStart;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        const std::string trimmed = Trim(lines[i]);
        if (const auto name = SectionName(trimmed)) {
            if (inAlias)
                break;
            inAlias = SameAliasName(*name, alias);
            if (inAlias)
                sectionStart = i;
            continue;
        }
        const auto equals = trimmed.find('=');
        if (inAlias && !IsComment(trimmed) && equals != std::string::npos &&
            IsPathKey(Trim(trimmed.substr(0, equals)))) {
            lines[i] = pathLine;
            written = true;
        }
    }
    if (!written && sectionStart) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionStart + 1), pathLine);
    } else if (!written) {
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + alias + "]");
        lines.push_back(pathLine);
    }

    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        throw EngineError(ErrorCode::Storage, "Could not create the folder " + file.parent_path().string() +
                                                  ": " + error.message() + ".");
    std::string temporary = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw EngineError(ErrorCode::Storage,
                          "Could not write " + file.string() + ": " + std::strerror(errno) + ".");
    std::string content;
    for (const std::string& line : lines)
        content += line + "\n";
    const char* data = content.data();
    std::size_t left = content.size();
    bool ok = ::fchmod(fd, 0644) == 0;
    while (ok && left > 0) {
        const ssize_t wrote = ::write(fd, data, left);
        ok = wrote > 0;
        if (ok) {
            data += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temporary.c_str());
        throw EngineError(ErrorCode::Storage,
                          "Could not write " + file.string() + ": " + std::strerror(writeError) + ".");
    }
    try {
        ReplaceFile(temporary, file);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace vm::engine
