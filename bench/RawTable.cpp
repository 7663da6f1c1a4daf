/*
 * Opens a SQLite connection on a table file, keys it when given a password, applies fixed journal
 * and sync settings, and prepares every statement once. Each call binds a slot's statement and
 * steps it once through Fetch, which copies the row out and resets the statement for reuse. Next
 * and Prior move from the key of the row passed in, so that row must first be filled by First,
 * Last or Nearest. In this walk, rows with a NULL website come before named ones.
 */
#include "RawTable.h"

#include "engine/KeyDerivation.h"
#include "engine/TableFile.h"
#include "engine/TableSql.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vm::bench {

namespace {

// OK, ROW and DONE all count as success, so one check serves opens, steps and execs. Any other
// code throws with the connection's message.
void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A NULL column becomes an empty string; the byte count keeps any embedded zero bytes.
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// The engine's insert writes a record's identity and first version beside its fields; a raw
// program storing the same table writes the same columns, with values it already has.
constexpr std::string_view kRawInsert = "INSERT INTO Tavik(Code, WebSite, UserName, Password, Memo, RecordId, "
                                        "Versions) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Sixteen bytes bound as every inserted record's Versions blob; static storage lets it be bound
// with SQLITE_STATIC.
constexpr char kVersion[16] = {};

} // namespace

RawTable::RawTable(const std::filesystem::path& file, const std::optional<std::string>& password) {
    // With NOMUTEX the connection is not serialized, so it must be used from one thread at a time.
    Check(FDb, sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          "open");
    if (password) {
        const engine::TableFileInfo info = engine::InspectTableFile(file);
        const engine::SecretBuffer key = engine::DeriveKeyText(*password, info.FileSalt);
        Check(FDb, sqlite3_key(FDb, key.Data(), static_cast<int>(key.Size())), "key");
    }
    // Waits up to 5,000 ms on a locked file instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(FDb, 5000);
    Check(FDb, sqlite3_exec(FDb, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), "journal");
    Check(FDb, sqlite3_exec(FDb, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), "synchronous");
    // The array is indexed by Slot, so its order must match the enum's exactly.
    const std::string_view sql[kSlotCount] = {
        engine::sql::kFirst,         engine::sql::kLast,         engine::sql::kNextSameSite,
        engine::sql::kNextSite,      engine::sql::kNextNullSite, engine::sql::kFirstNamedSite,
        engine::sql::kPriorSameSite, engine::sql::kPriorSite,    engine::sql::kLastNullSite,
        engine::sql::kPriorNullSite, engine::sql::kNearest,      engine::sql::kByCode,
        kRawInsert,
    };
    for (int slot = 0; slot < kSlotCount; ++slot)
        Check(FDb,
              sqlite3_prepare_v2(FDb, sql[slot].data(), static_cast<int>(sql[slot].size()),
                                 &FStatements[slot], nullptr),
              "prepare");
}

RawTable::~RawTable() {
    for (sqlite3_stmt* statement : FStatements)
        sqlite3_finalize(statement);
    sqlite3_close(FDb);
}

bool RawTable::Fetch(Slot slot, RawRow& row) {
    sqlite3_stmt* statement = FStatements[slot];
    const int rc = sqlite3_step(statement);
    Check(FDb, rc, "step");
    const bool found = rc == SQLITE_ROW;
    if (found) {
        row.Code = sqlite3_column_int64(statement, 0);
        // NullSite separates a NULL website from an empty one, since both leave WebSite empty.
        row.NullSite = sqlite3_column_type(statement, 1) == SQLITE_NULL;
        row.WebSite = ColumnText(statement, 1);
        row.UserName = ColumnText(statement, 2);
        row.Password = ColumnText(statement, 3);
        row.Memo = ColumnText(statement, 4);
    }
    // Reset and cleared on both outcomes, so the next call binds a fresh statement.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return found;
}

void RawTable::BindKey(Slot slot, const RawRow& row, bool withSite) {
    sqlite3_stmt* statement = FStatements[slot];
    // The same-site statements take the site as ?1 and the code as ?2; the null-site ones take the
    // code alone as ?1.
    if (withSite) {
        sqlite3_bind_text(statement, 1, row.WebSite.data(), static_cast<int>(row.WebSite.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, row.Code);
    } else {
        sqlite3_bind_int64(statement, 1, row.Code);
    }
}

bool RawTable::First(RawRow& row) {
    return Fetch(kFirst, row);
}
bool RawTable::Last(RawRow& row) {
    return Fetch(kLast, row);
}

bool RawTable::Next(RawRow& row) {
    // Copied because each Fetch overwrites row, and the fallback fetch still needs the original
    // key.
    const RawRow from = row;
    if (from.NullSite) {
        BindKey(kNextNullSite, from, false);
        // Past the last NULL-website row, the walk continues to the first named site.
        return Fetch(kNextNullSite, row) || Fetch(kFirstNamedSite, row);
    }
    BindKey(kNextSameSite, from, true);
    if (Fetch(kNextSameSite, row))
        return true;
    sqlite3_bind_text(FStatements[kNextSite], 1, from.WebSite.data(), static_cast<int>(from.WebSite.size()),
                      SQLITE_TRANSIENT);
    return Fetch(kNextSite, row);
}

bool RawTable::Prior(RawRow& row) {
    const RawRow from = row;
    if (from.NullSite) {
        BindKey(kPriorNullSite, from, false);
        return Fetch(kPriorNullSite, row);
    }
    BindKey(kPriorSameSite, from, true);
    if (Fetch(kPriorSameSite, row))
        return true;
    sqlite3_bind_text(FStatements[kPriorSite], 1, from.WebSite.data(), static_cast<int>(from.WebSite.size()),
                      SQLITE_TRANSIENT);
    // Before the first named site, the walk falls back to the last NULL-website row.
    return Fetch(kPriorSite, row) || Fetch(kLastNullSite, row);
}

bool RawTable::Nearest(const std::string& text, RawRow& row) {
    if (text.empty())
        return First(row);
    sqlite3_bind_text(FStatements[kNearest], 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return Fetch(kNearest, row);
}

void RawTable::Insert(std::int32_t code, const std::string& webSite) {
    sqlite3_stmt* statement = FStatements[kInsert];
    sqlite3_bind_int64(statement, 1, code);
    sqlite3_bind_text(statement, 2, webSite.data(), static_cast<int>(webSite.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, "user", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 4, "password", -1, SQLITE_STATIC);
    sqlite3_bind_null(statement, 5);
    // A record identity above any 32-bit Code; for example, code 7 gives 2^62 + 7 =
    // 4611686018427387911.
    sqlite3_bind_int64(statement, 6, (std::int64_t{1} << 62) + code);
    sqlite3_bind_blob(statement, 7, kVersion, sizeof kVersion, SQLITE_STATIC);
    const int rc = sqlite3_step(statement);
    // Reset before the check, so the statement stays reusable even when the insert fails and
    // throws.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    Check(FDb, rc, "insert");
}

} // namespace vm::bench
