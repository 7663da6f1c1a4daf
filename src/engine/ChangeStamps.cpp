#include "ChangeStamps.h"

#include "RecordVersions.h"
#include "SqliteError.h"
#include "Statement.h"
#include "TableSql.h"
#include "Transaction.h"

#include <chrono>
#include <ctime>
#include <sodium.h>
#include <sqlite3.h>

namespace vm::engine {

namespace {

// Straight from the parsed schema: no statement to prepare, so an open pays next to nothing.
bool HasColumn(Connection& db, const char* name) {
    return sqlite3_table_column_metadata(db.Handle(), "main", "Tavik", name, nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

bool HasTable(Connection& db, const char* name) {
    return sqlite3_table_column_metadata(db.Handle(), "main", name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

std::int64_t RandomPositive() {
    std::uint64_t value = 0;
    randombytes_buf(&value, sizeof value);
    return static_cast<std::int64_t>(value >> 1);
}

std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

void StampFunction(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(args[0]));
    const int size = sqlite3_value_bytes(args[0]);
    RecordVersions versions =
        RecordVersions::Decode(bytes ? std::string_view(bytes, static_cast<std::size_t>(size)) : std::string_view());
    versions.Raise(sqlite3_value_int64(args[1]), sqlite3_value_int64(args[2]));
    const std::string encoded = versions.Encode();
    sqlite3_result_blob(context, encoded.data(), static_cast<int>(encoded.size()), SQLITE_TRANSIENT);
}

} // namespace

std::int64_t SystemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string UtcTimeText(std::int64_t milliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

bool HasChangeStamps(Connection& db) {
    return HasColumn(db, "RecordId") && HasColumn(db, "Versions") && HasTable(db, "TavikDeleted") &&
           HasTable(db, "TavikCopy");
}

void AddChangeStamps(Connection& db) {
    Transaction transaction(db);
    // Checked again under the write lock: another process may have just done it.
    if (!HasColumn(db, "RecordId"))
        db.Exec("ALTER TABLE Tavik ADD COLUMN RecordId INTEGER");
    if (!HasColumn(db, "Versions"))
        db.Exec("ALTER TABLE Tavik ADD COLUMN Versions BLOB");
    db.Exec(std::string(sql::kCreateStampTables));
    transaction.Commit();
}

void RegisterStampFunction(Connection& db) {
    const int rc = sqlite3_create_function_v2(db.Handle(), "vm_stamp", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, StampFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(db.Handle(), rc, db.File());
}

ChangeStamps::ChangeStamps(Connection& db, dev_t device, ino_t inode, StampClock clock)
    : FDb(db), FDevice(device), FInode(inode), FClock(clock ? std::move(clock) : StampClock(SystemClockMs)),
      FNextId(static_cast<std::uint64_t>(RandomPositive())) {}

std::int64_t ChangeStamps::Writer() {
    if (FWriter)
        return *FWriter;
    {
        Statement read(FDb.Handle(), "SELECT Writer, Device, Inode FROM TavikCopy", FDb.File());
        StatementUse use(read);
        if (use.Step() && use.Integer(1) == static_cast<std::int64_t>(FDevice) &&
            use.Integer(2) == static_cast<std::int64_t>(FInode))
            FWriter = use.Integer(0);
    }
    if (FWriter)
        return *FWriter;
    const std::int64_t writer = RandomPositive() | 1; // never the merge rules' writer (kRuleWriter)
    Transaction transaction(FDb);
    FDb.Exec("DELETE FROM TavikCopy");
    {
        Statement write(FDb.Handle(), "INSERT INTO TavikCopy(Writer, Device, Inode) VALUES(?1, ?2, ?3)",
                        FDb.File());
        StatementUse use(write);
        use.Bind(1, writer).Bind(2, static_cast<std::int64_t>(FDevice)).Bind(3, static_cast<std::int64_t>(FInode));
        use.Step();
    }
    transaction.Commit();
    FWriter = writer;
    return writer;
}

std::int64_t ChangeStamps::NewRecordId() {
    return static_cast<std::int64_t>((SplitMix(FNextId++) >> 2) | (1ULL << 62));
}

} // namespace vm::engine
