#include "RecordVersions.h"

#include <algorithm>

namespace vm::engine {

namespace {

constexpr std::size_t kEntryBytes = 16;

std::int64_t ReadLittleEndian(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int64_t>(value);
}

void AppendLittleEndian(std::string& out, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8)
        out.push_back(static_cast<char>(bits & 0xFF));
}

} // namespace

RecordVersions RecordVersions::Decode(std::string_view stored) {
    RecordVersions versions;
    if (stored.size() % kEntryBytes != 0)
        return versions;
    for (std::size_t at = 0; at < stored.size(); at += kEntryBytes) {
        const VersionEntry entry{ReadLittleEndian(stored.data() + at), ReadLittleEndian(stored.data() + at + 8)};
        if (!versions.FEntries.empty() && versions.FEntries.back().Writer >= entry.Writer)
            return {};
        versions.FEntries.push_back(entry);
    }
    return versions;
}

std::string RecordVersions::Encode() const {
    std::string out;
    out.reserve(FEntries.size() * kEntryBytes);
    for (const VersionEntry& entry : FEntries) {
        AppendLittleEndian(out, entry.Writer);
        AppendLittleEndian(out, entry.Time);
    }
    return out;
}

void RecordVersions::Raise(std::int64_t writer, std::int64_t now) {
    const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), writer,
                                     [](const VersionEntry& entry, std::int64_t w) { return entry.Writer < w; });
    if (at != FEntries.end() && at->Writer == writer)
        at->Time = std::max(now, at->Time + 1);
    else
        FEntries.insert(at, VersionEntry{writer, now});
}

void RecordVersions::RaiseByRule() {
    Raise(kRuleWriter, Latest().Time + 1);
}

RecordVersions RecordVersions::MadeByPeople() const {
    RecordVersions people = *this;
    std::erase_if(people.FEntries, [](const VersionEntry& entry) { return entry.Writer == kRuleWriter; });
    return people;
}

RecordVersions RecordVersions::Joined(const RecordVersions& a, const RecordVersions& b) {
    RecordVersions joined;
    auto x = a.FEntries.begin();
    auto y = b.FEntries.begin();
    while (x != a.FEntries.end() || y != b.FEntries.end()) {
        if (y == b.FEntries.end() || (x != a.FEntries.end() && x->Writer < y->Writer))
            joined.FEntries.push_back(*x++);
        else if (x == a.FEntries.end() || y->Writer < x->Writer)
            joined.FEntries.push_back(*y++);
        else
            joined.FEntries.push_back({x->Writer, std::max((x++)->Time, (y++)->Time)});
    }
    return joined;
}

VersionOrder RecordVersions::Compare(const RecordVersions& a, const RecordVersions& b) {
    bool aAhead = false; // a has a change b has not seen
    bool bAhead = false;
    auto x = a.FEntries.begin();
    auto y = b.FEntries.begin();
    while (x != a.FEntries.end() || y != b.FEntries.end()) {
        if (y == b.FEntries.end() || (x != a.FEntries.end() && x->Writer < y->Writer)) {
            aAhead = true;
            ++x;
        } else if (x == a.FEntries.end() || y->Writer < x->Writer) {
            bAhead = true;
            ++y;
        } else {
            aAhead = aAhead || x->Time > y->Time;
            bAhead = bAhead || y->Time > x->Time;
            ++x;
            ++y;
        }
    }
    if (aAhead && bAhead)
        return VersionOrder::Apart;
    if (aAhead)
        return VersionOrder::Newer;
    if (bAhead)
        return VersionOrder::Older;
    return VersionOrder::Same;
}

VersionEntry RecordVersions::Latest() const {
    VersionEntry latest;
    for (const VersionEntry& entry : FEntries)
        if (entry.Time > latest.Time || (entry.Time == latest.Time && entry.Writer > latest.Writer))
            latest = entry;
    return latest;
}

} // namespace vm::engine
