#pragma once
// The statements that change the table or count it, prepared once when it opens. Each write outside
// an explicit transaction commits on its own and is durable when it returns. Every change carries
// its change stamps (ChangeStamps.h); a table opened read-only without them prepares no writes.

#include "ChangeStamps.h"
#include "Record.h"
#include "Statement.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace vm::engine {

class RecordWrites {
public:
    // `stamps` null: the table is only read.
    RecordWrites(sqlite3* db, const std::filesystem::path& table, ChangeStamps* stamps);

    // `record` must be in stored form (RecordValues.h). A duplicate Code is ErrorCode::KeyViolation.
    void Insert(const Record& record);
    // False when no record has storedCode.
    bool Update(std::int32_t storedCode, const Record& record);
    // Remembers the deletion for merges and forgets deletions older than kTombstoneLifeMs.
    bool Delete(std::int32_t code);
    std::int64_t Count();
    std::optional<std::int32_t> MaxCode();

private:
    struct Changes {
        Changes(sqlite3* db, const std::filesystem::path& table);
        Statement Insert;
        Statement Update;
        Statement Bury;
        Statement Delete;
        Statement ForgetOldDeletions;
    };

    // Prepared at the first change: many opens only read.
    Changes& Prepared();

    sqlite3* FDb;
    std::filesystem::path FTable;
    ChangeStamps* FStamps;
    std::unique_ptr<Changes> FChanges;
    Statement FCount;
    Statement FMaxCode;
};

} // namespace vm::engine
