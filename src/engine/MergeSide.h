#pragma once
// One copy of the table as a merge sees it: every record's identity, Code, versions and a keyed
// digest of its five fields (so equal records are found without keeping any password in memory),
// and the deletions the copy remembers. Both lists are ordered by identity.

#include "Connection.h"
#include "RecordVersions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm::engine {

using MergeDigestKey = std::array<unsigned char, 16>;

struct MergeRow {
    std::int64_t Id = 0;
    std::uint64_t Digest = 0; // of Code and the four texts
    std::uint32_t VersionsAt = 0;
    std::uint32_t VersionsSize = 0;
    std::int32_t Code = 0;
};

struct MergeDeletion {
    std::int64_t Id = 0;
    std::int32_t Code = 0;
    RecordVersions Versions;
    std::int64_t Time = 0;
};

class MergeSide {
public:
    // Reads the whole copy; the caller holds a transaction so that it is one state of it. A table
    // without change stamps reads with Codes as identities, no versions and no deletions.
    static MergeSide Read(Connection& db, const MergeDigestKey& key);

    const std::vector<MergeRow>& Rows() const { return FRows; }
    RecordVersions VersionsOf(const MergeRow& row) const;
    // nullptr when the copy remembers no deletion of that record.
    const MergeDeletion* DeletionOf(std::int64_t id) const;
    const std::vector<MergeDeletion>& Deletions() const { return FDeletions; }

private:
    std::vector<MergeRow> FRows;
    std::string FVersionBytes; // every row's stored versions, one after another
    std::vector<MergeDeletion> FDeletions;
};

} // namespace vm::engine
