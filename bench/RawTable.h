#pragma once
// The benchmark's yardstick: the engine's statements run directly on SQLCipher's SQLite, with the
// same connection settings, reading each row into plain strings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vm::bench {

struct RawRow {
    std::int64_t Code = 0;
    bool NullSite = true;
    std::string WebSite, UserName, Password, Memo;
};

class RawTable {
public:
    // Keys a protected file with the same derived key the engine uses; prepares every statement.
    RawTable(const std::filesystem::path& file, const std::optional<std::string>& password);
    ~RawTable();
    RawTable(const RawTable&) = delete;
    RawTable& operator=(const RawTable&) = delete;

    bool First(RawRow& row);
    bool Last(RawRow& row);
    bool Next(RawRow& row);  // from row's key
    bool Prior(RawRow& row); // from row's key
    bool Nearest(const std::string& text, RawRow& row);
    void Insert(std::int32_t code, const std::string& webSite);

private:
    // Every statement the engine prepares when it opens, so opening does the same work.
    enum Slot {
        kFirst,
        kLast,
        kNextSameSite,
        kNextSite,
        kNextNullSite,
        kFirstNamedSite,
        kPriorSameSite,
        kPriorSite,
        kLastNullSite,
        kPriorNullSite,
        kNearest,
        kByCode,
        kInsert,
        kSlotCount
    };
    // Steps the statement once after binding; reads the row into `row` when there is one.
    bool Fetch(Slot slot, RawRow& row);
    void BindKey(Slot slot, const RawRow& row, bool withSite);

    sqlite3* FDb = nullptr;
    sqlite3_stmt* FStatements[kSlotCount] = {};
};

} // namespace vm::bench
