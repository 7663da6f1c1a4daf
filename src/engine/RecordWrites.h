#pragma once
// The statements that change the table or count it, prepared once when it opens. Each write outside
// an explicit transaction commits on its own and is durable when it returns.

#include "Record.h"
#include "Statement.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vm::engine {

class RecordWrites {
public:
    RecordWrites(sqlite3* db, const std::filesystem::path& table);

    // `record` must be in stored form (RecordValues.h). A duplicate Code is ErrorCode::KeyViolation.
    void Insert(const Record& record);
    // False when no record has storedCode.
    bool Update(std::int32_t storedCode, const Record& record);
    bool Delete(std::int32_t code);
    std::int64_t Count();
    std::optional<std::int32_t> MaxCode();

private:
    Statement FInsert;
    Statement FUpdate;
    Statement FDelete;
    Statement FCount;
    Statement FMaxCode;
};

} // namespace vm::engine
