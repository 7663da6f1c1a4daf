#pragma once
// The seeks behind the cursor: each answers with the record it finds in "WebSite" index order,
// starting from a key and never from a position held in memory, so another process's changes show.

#include "Record.h"
#include "Statement.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vm::engine {

// A record's place in the "WebSite" index.
struct IndexKey {
    std::optional<std::string> WebSite;
    std::int32_t Code = 0;
    static IndexKey Of(const Record& record) { return IndexKey{record.WebSite, record.Code.value_or(0)}; }
};

class CursorSeeks {
public:
    CursorSeeks(sqlite3* db, const std::filesystem::path& table);

    std::optional<Record> First();
    std::optional<Record> Last();
    std::optional<Record> After(const IndexKey& key);
    std::optional<Record> Before(const IndexKey& key);
    // The first record whose website is >= webSite (NULL and "" both mean the very first record).
    std::optional<Record> AtOrAfter(const std::optional<std::string>& webSite);
    std::optional<Record> ByCode(std::int32_t code);

private:
    std::optional<Record> Fetch(StatementUse& use);

    std::filesystem::path FTable;
    Statement FFirst;
    Statement FLast;
    Statement FNextSameSite;
    Statement FNextSite;
    Statement FNextNullSite;
    Statement FFirstNamedSite;
    Statement FPriorSameSite;
    Statement FPriorSite;
    Statement FLastNullSite;
    Statement FPriorNullSite;
    Statement FNearest;
    Statement FByCode;
};

} // namespace vm::engine
