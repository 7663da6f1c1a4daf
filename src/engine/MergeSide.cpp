#include "MergeSide.h"

#include "ChangeStamps.h"
#include "EngineError.h"
#include "Statement.h"

#include <algorithm>
#include <limits>
#include <sodium.h>
#include <sqlite3.h>

namespace vm::engine {

namespace {

// Length-prefixed, so that no two different records give the same bytes.
void AppendField(std::string& out, sqlite3_stmt* row, int column) {
    if (sqlite3_column_type(row, column) == SQLITE_NULL) {
        out.push_back('\0');
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    const auto size = static_cast<std::uint32_t>(sqlite3_column_bytes(row, column));
    out.push_back('\1');
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(bytes ? bytes : "", size);
}

} // namespace

MergeSide MergeSide::Read(Connection& db, const MergeDigestKey& key) {
    static_assert(crypto_shorthash_KEYBYTES == std::tuple_size_v<MergeDigestKey>);
    const bool stamped = HasChangeStamps(db);
    MergeSide side;
    Statement rows(db.Handle(),
                   stamped ? "SELECT coalesce(RecordId, Code), Code, Versions, WebSite, UserName, Password, Memo "
                             "FROM Tavik"
                           : "SELECT Code, Code, NULL, WebSite, UserName, Password, Memo FROM Tavik",
                   db.File());
    std::string fields; // holds passwords: wiped below
    try {
        StatementUse use(rows);
        while (use.Step()) {
            sqlite3_stmt* row = rows.Handle();
            MergeRow entry;
            entry.Id = use.Integer(0);
            const std::int64_t code = use.Integer(1);
            if (code < std::numeric_limits<std::int32_t>::min() || code > std::numeric_limits<std::int32_t>::max())
                throw EngineError(ErrorCode::TableDamaged, "The table " + db.File().string() +
                                                               " holds a Code outside the range of whole numbers.");
            entry.Code = static_cast<std::int32_t>(code);
            const std::string_view versions = use.Blob(2);
            entry.VersionsAt = static_cast<std::uint32_t>(side.FVersionBytes.size());
            entry.VersionsSize = static_cast<std::uint32_t>(versions.size());
            side.FVersionBytes.append(versions);
            fields.clear();
            fields.append(reinterpret_cast<const char*>(&entry.Code), sizeof entry.Code);
            for (int column = 3; column <= 6; ++column)
                AppendField(fields, row, column);
            crypto_shorthash(reinterpret_cast<unsigned char*>(&entry.Digest),
                             reinterpret_cast<const unsigned char*>(fields.data()), fields.size(), key.data());
            side.FRows.push_back(entry);
        }
    } catch (...) {
        sodium_memzero(fields.data(), fields.capacity());
        throw;
    }
    sodium_memzero(fields.data(), fields.capacity());
    std::sort(side.FRows.begin(), side.FRows.end(),
              [](const MergeRow& a, const MergeRow& b) { return a.Id < b.Id; });
    if (stamped) {
        Statement deletions(db.Handle(), "SELECT RecordId, Code, Versions, Deleted FROM TavikDeleted ORDER BY RecordId",
                            db.File());
        StatementUse use(deletions);
        while (use.Step())
            side.FDeletions.push_back({use.Integer(0), static_cast<std::int32_t>(use.Integer(1)),
                                       RecordVersions::Decode(use.Blob(2)), use.Integer(3)});
    }
    return side;
}

RecordVersions MergeSide::VersionsOf(const MergeRow& row) const {
    return RecordVersions::Decode(std::string_view(FVersionBytes).substr(row.VersionsAt, row.VersionsSize));
}

const MergeDeletion* MergeSide::DeletionOf(std::int64_t id) const {
    const auto at = std::lower_bound(FDeletions.begin(), FDeletions.end(), id,
                                     [](const MergeDeletion& d, std::int64_t wanted) { return d.Id < wanted; });
    return at != FDeletions.end() && at->Id == id ? &*at : nullptr;
}

} // namespace vm::engine
