#pragma once
// Which changes a record has seen, for merging two copies of a table that were changed apart. A
// record's versions hold, for every copy that changed it, the time of that copy's latest change
// (milliseconds since the epoch). A copy's change raises its own entry; a merge takes the higher
// entry of each copy. One record's versions include another's when every entry is at least as high:
// then that version has seen every change the other has, and replacing the older by the newer loses
// nothing. Neither including the other means both were changed apart: a conflict.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm::engine {

struct VersionEntry {
    std::int64_t Writer = 0;
    std::int64_t Time = 0;
    bool operator==(const VersionEntry&) const = default;
};

// The writer of the changes the merge rules make; a copy's own writer identity is never 0.
inline constexpr std::int64_t kRuleWriter = 0;

enum class VersionOrder { Same, Older, Newer, Apart };

class RecordVersions {
public:
    RecordVersions() = default;
    // From the stored form (16 bytes an entry, little-endian, ordered by writer); text that is not
    // that form reads as no versions, which is older than every change.
    static RecordVersions Decode(std::string_view stored);
    std::string Encode() const;

    // This copy changed the record at `now`: its entry rises to `now`, or just past its last change
    // when the clock went back, so a copy's own changes always count as newer.
    void Raise(std::int64_t writer, std::int64_t now);
    // A change the merge rules make themselves (a record moved off a Code another record keeps). Its
    // entry is the rule writer's, dated just after the record's latest change: every copy applying
    // the rule to the same record makes the very same versions, so copies that apply it apart agree,
    // and the move counts as newer than the record it moved.
    void RaiseByRule();
    // The versions without the rule writer's entry: the changes people made.
    RecordVersions MadeByPeople() const;
    // Every entry at the higher of the two.
    static RecordVersions Joined(const RecordVersions& a, const RecordVersions& b);
    // How `a` stands to `b`: Older when b includes a and is more, Newer the other way round.
    static VersionOrder Compare(const RecordVersions& a, const RecordVersions& b);

    // The time of the latest change and the copy that made it (0, 0 with no versions).
    VersionEntry Latest() const;
    bool Empty() const { return FEntries.empty(); }
    const std::vector<VersionEntry>& Entries() const { return FEntries; }
    bool operator==(const RecordVersions&) const = default;

private:
    std::vector<VersionEntry> FEntries; // ordered by Writer, one entry each
};

} // namespace vm::engine
