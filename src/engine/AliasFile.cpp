/*
 * Reads and edits an INI-style alias file in which each [alias] section names a folder with 'path
 * = folder' and may name a synced one with 'sync = folder'. ReadAliasFile parses strictly and
 * throws with the file and line on any error, while a missing file reads as no aliases. The
 * writers go through SetAliasKey, which refuses a file that does not parse, changes one key line,
 * keeps every other line and replaces the file whole. Each writer then reads the file back and
 * throws unless it gives the folder just written. Relative folders are taken from the alias file's
 * own folder.
 */
#include "AliasFile.h"

#include "EngineError.h"
#include "FileSync.h"
#include "RegularFile.h"
#include "Utf8.h"
#include "WholeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace vm::engine {

namespace {

// Carriage returns are trimmed too, so lines of a file with CRLF endings compare like the others;
// an all-blank string gives an empty one.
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
    // When the descriptor is not valid, ENOENT means there is no file and so no aliases; any other
    // failure to open throws.
    const FileDescriptor fd(OpenRegularFile(file, O_RDONLY, 0, ErrorCode::EngineStart, "an alias file"));
    if (!fd.Valid()) {
        if (errno == ENOENT)
            return std::nullopt;
        ThrowUnreadable(file, std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowUnreadable(file, std::strerror(errno));
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// A final newline adds no empty line, and empty text gives no lines: 'a\n\nb\n' gives 'a', '' and
// 'b'.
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

// '[ docs ]' gives 'docs', and '[]' gives an empty name, which the reader rejects; a line such as
// '[a] = b' is not a section.
std::optional<std::string> SectionName(const std::string& trimmed) {
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return std::nullopt;
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

// Only key is lowered, so name must be given in lower case: 'PATH' matches 'path', but nothing
// matches 'Path'.
bool IsKey(const std::string& key, std::string_view name) {
    return key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](unsigned char a, char b) {
               return std::tolower(a) == b;
           });
}

bool IsPathKey(const std::string& key) {
    return IsKey(key, "path");
}

// A folder the file can name on one line and read back as it was: no control characters or line
// separators (which other readers of the file may take for a line end), and blanks or quotes at
// either end kept by quoting the whole value.
std::string PathValue(const std::filesystem::path& dir) {
    const std::string text = dir.string();
    if (const std::optional<char32_t> breaking = FirstLineBreakingCharacter(text))
        throw EngineError(ErrorCode::InvalidValue,
                          "The folder name holds a control character or line separator (" +
                              CodePointName(*breaking) +
                              "), which the alias file cannot keep on one line; choose another folder.");
    const auto edge = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    // A value is quoted when either end is a blank, tab or quote, and Unquote removes one pair
    // again. Without quotes, the folder ' docs' would lose its leading blank to Trim on reading.
    if (!text.empty() && (edge(text.front()) || edge(text.back())))
        return '"' + text + '"';
    return text;
}

std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

// Runs PathValue only for its checks, so a folder the file cannot hold throws before anything is
// written.
void CheckAliasFolder(const std::filesystem::path& dir) {
    PathValue(dir);
}

// Compares byte by byte through std::tolower, so alias names match regardless of ASCII case.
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
    // Runs when the next section starts and after the last line. A section that has held no path
    // line by then is reported at its header line.
    const auto closeSection = [&] {
        if (section && !sectionHasPath)
            ThrowSyntax(file, sectionLine, "[" + *section + "] has no 'path = folder'");
    };
    // Counts every line, comments included, so errors name the line as it stands in the file.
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
        // Any key line before the first section is an error, even one whose key would otherwise be
        // ignored.
        if (!section)
            ThrowSyntax(file, number, "'" + key + "' stands before any [alias] section");
        if (!IsPathKey(key))
            continue; // other settings belong to later versions
        // Checked after unquoting, so 'path = ""' is empty too.
        if (value.empty())
            ThrowSyntax(file, number, "the path is empty");
        std::filesystem::path dir(value);
        if (dir.is_relative())
            dir = file.parent_path() / dir;
        // Alias names ignore case: a later section for 'Docs' replaces an earlier 'docs', and the
        // map keeps the later spelling; with two path lines, the last wins.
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

namespace {

// Sets (or, with no value, removes) `key` in the alias's section, keeping every other line; the
// section is added when missing. The file is replaced whole.
void SetAliasKey(const std::filesystem::path& file, const std::string& alias, std::string_view key,
                 const std::optional<std::filesystem::path>& dir) {
    ReadAliasFile(file); // refuse to rewrite a file we could not read correctly
    const std::optional<std::string> text = ReadWholeFile(file);
    std::vector<std::string> lines = text ? SplitLines(*text) : std::vector<std::string>{};
    const std::optional<std::string> keyLine =
        dir ? std::optional<std::string>(std::string(key) + " = " + PathValue(*dir)) : std::nullopt;

    bool inAlias = false;
    bool written = false;
    std::optional<std::size_t> sectionStart;
    // Only the first section with the alias's name is searched, since reaching the next header
    // ends the search. The loop also stops once the first matching key line is changed or removed.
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
            IsKey(Trim(trimmed.substr(0, equals)), key)) {
            if (keyLine)
                lines[i] = *keyLine;
            else
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            written = true;
        }
    }
    if (!keyLine) {
        // nothing to add
    } else if (!written && sectionStart) {
        // A key the section lacks goes right after its header line.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionStart + 1), *keyLine);
    } else if (!written) {
        // A new section goes at the end of the file. It is set off by a blank line unless the file
        // is empty or already ends with one.
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + alias + "]");
        lines.push_back(*keyLine);
    }

    CreateFoldersDurably(file.parent_path());
    std::string content;
    for (const std::string& line : lines)
        content += line + "\n";
    WholeFile out(file, 0644);
    out.Write(content);
    out.Commit(ExistingTarget::Replace);
}

} // namespace

void WriteAlias(const std::filesystem::path& file, const std::string& alias, const std::filesystem::path& dir) {
    SetAliasKey(file, alias, "path", dir);

    // Whatever a folder name holds, the file must give back exactly the folder just written.
    const auto aliases = ReadAliasFile(file);
    const auto found = std::find_if(aliases.begin(), aliases.end(),
                                    [&](const auto& entry) { return SameAliasName(entry.first, alias); });
    // The expected folder is resolved the way ReadAliasFile resolves a relative path, so a
    // relative dir is compared in the form that is read back.
    const std::filesystem::path expected = dir.is_relative() ? file.parent_path() / dir : dir;
    if (found == aliases.end() || found->second != expected)
        throw EngineError(ErrorCode::Storage, "The alias file " + file.string() + " does not give back the folder " +
                                                  dir.string() + " for the alias " + alias + ".");
}

} // namespace vm::engine

namespace vm::engine {

// Unlike ReadAliasFile, this reads without syntax checks and skips lines it does not understand. A
// 'sync' line in any section named like the alias counts, the last one wins, and an empty value
// clears the folder found so far.
std::optional<std::filesystem::path> ReadAliasSyncFolder(const std::filesystem::path& file, const std::string& alias) {
    const std::optional<std::string> text = ReadWholeFile(file);
    if (!text)
        return std::nullopt;
    bool inAlias = false;
    std::optional<std::filesystem::path> folder;
    for (const std::string& line : SplitLines(*text)) {
        const std::string trimmed = Trim(line);
        if (IsComment(trimmed))
            continue;
        if (const auto name = SectionName(trimmed)) {
            inAlias = SameAliasName(*name, alias);
            continue;
        }
        const auto equals = trimmed.find('=');
        if (!inAlias || equals == std::string::npos || !IsKey(Trim(trimmed.substr(0, equals)), "sync"))
            continue;
        const std::string value = Unquote(Trim(trimmed.substr(equals + 1)));
        folder = value.empty() ? std::nullopt : std::optional<std::filesystem::path>(value);
        if (folder && folder->is_relative())
            folder = file.parent_path() / *folder;
    }
    return folder;
}

void WriteAliasSyncFolder(const std::filesystem::path& file, const std::string& alias,
                          const std::optional<std::filesystem::path>& dir) {
    SetAliasKey(file, alias, "sync", dir);
    // A null dir removes the key, and the read-back must then give no folder.
    if (ReadAliasSyncFolder(file, alias) != dir)
        throw EngineError(ErrorCode::Storage, "The alias file " + file.string() +
                                                  " does not give back the synced folder for the alias " + alias +
                                                  ".");
}

} // namespace vm::engine
