/*
 * Reads and writes the ".sync" file beside a table. It holds a header line, a "key" line, a
 * "published" line with two stamps, then one tab-separated "copy" line per record. Each stamp is
 * written as "inode:size:mtime:ctime", or "-" when absent. Load takes only lines whose tag and
 * field count it knows and skips the rest. Save rebuilds the whole text and writes it through
 * WholeFile with mode 0600, replacing the old file.
 */
#include "SyncState.h"

#include "WholeFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vm::engine {

namespace {

// A file whose first line differs from this header loads as an empty state.
constexpr const char* kHeader = "velmoran-sync 2";

// Turns tabs and line breaks into spaces so that a message or name can neither split its line nor
// add a field.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
}

// For example, inode 12, size 4096, and times 5000 and 6000 give "12:4096:5000:6000".
std::string StampText(const std::optional<FileStamp>& stamp) {
    if (!stamp)
        return "-";
    return std::to_string(stamp->Inode) + ":" + std::to_string(stamp->Size) + ":" +
           std::to_string(stamp->ModifiedNs) + ":" + std::to_string(stamp->ChangedNs);
}

// "-", a missing part, or a separator other than ':' yields nullopt.
std::optional<FileStamp> ParseStamp(const std::string& text) {
    FileStamp stamp;
    char a = 0, b = 0, c = 0;
    std::istringstream in(text);
    if (in >> stamp.Inode >> a >> stamp.Size >> b >> stamp.ModifiedNs >> c >> stamp.ChangedNs && a == ':' &&
        b == ':' && c == ':')
        return stamp;
    return std::nullopt;
}

// Empty fields are kept, so "a\t\tb" gives "a", "", "b". A line without a tab gives one field, so
// fields[0] always exists.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

// lstat does not follow links, and anything that is not a regular file counts as absent. Times
// become nanoseconds as seconds times 1e9 plus the nanosecond part.
std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

SyncCopyRecord* SyncState::Find(const std::string& file) {
    const auto at =
        std::find_if(Copies.begin(), Copies.end(), [&](const SyncCopyRecord& r) { return r.File == file; });
    return at == Copies.end() ? nullptr : &*at;
}

SyncCopyRecord& SyncState::Entry(const std::string& file) {
    if (SyncCopyRecord* found = Find(file))
        return *found;
    // A new record has no Tried stamp, so its file is always tried.
    Copies.push_back(SyncCopyRecord{file, {}, std::nullopt, false, 0, {}});
    return Copies.back();
}

void SyncState::Drop(const std::string& file) {
    std::erase_if(Copies, [&](const SyncCopyRecord& r) { return r.File == file; });
}

// Appends ".sync" to the whole file name: "Tavik.DB" gives "Tavik.DB.sync".
std::filesystem::path SyncState::FileFor(const std::filesystem::path& table) {
    std::filesystem::path file = table;
    file += ".sync";
    return file;
}

SyncState SyncState::Load(const std::filesystem::path& table) {
    SyncState state;
    std::ifstream in(FileFor(table));
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return state;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Fields(line);
        // A field count that does not match exactly means the line is skipped, not half read.
        if (fields[0] == "key" && fields.size() == 2) {
            state.KeyTag = fields[1];
        } else if (fields[0] == "published" && fields.size() == 3) {
            state.PublishedFrom = ParseStamp(fields[1]);
            state.PublishedFile = ParseStamp(fields[2]);
        } else if (fields[0] == "copy" && fields.size() == 7) {
            std::uint16_t problem = 0;
            // A problem field that does not parse leaves the code at 0.
            std::istringstream(fields[5]) >> problem;
            state.Copies.push_back(SyncCopyRecord{fields[1], fields[2], ParseStamp(fields[3]),
                                                  fields[4] == "1", problem, fields[6]});
        }
    }
    return state;
}

void SyncState::Save(const std::filesystem::path& table) const {
    std::string text = std::string(kHeader) + "\n";
    text += "key\t" + OneLine(KeyTag) + "\n";
    text += "published\t" + StampText(PublishedFrom) + "\t" + StampText(PublishedFile) + "\n";
    for (const SyncCopyRecord& copy : Copies)
        text += "copy\t" + OneLine(copy.File) + "\t" + OneLine(copy.Machine) + "\t" + StampText(copy.Tried) +
                "\t" + (copy.Folded ? "1" : "0") + "\t" + std::to_string(copy.Problem) + "\t" +
                OneLine(copy.Why) + "\n";
    WholeFile out(FileFor(table), 0600);
    out.Write(text);
    out.Commit(ExistingTarget::Replace);
}

} // namespace vm::engine
