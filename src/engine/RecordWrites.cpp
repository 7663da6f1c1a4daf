#include "RecordWrites.h"

#include "RecordValues.h"
#include "TableSql.h"

namespace vm::engine {

RecordWrites::RecordWrites(sqlite3* db, const std::filesystem::path& table)
    : FInsert(db, std::string(sql::kInsert), table), FUpdate(db, std::string(sql::kUpdate), table),
      FDelete(db, std::string(sql::kDelete), table), FCount(db, std::string(sql::kCount), table),
      FMaxCode(db, std::string(sql::kMaxCode), table) {}

void RecordWrites::Insert(const Record& record) {
    StatementUse use(FInsert);
    BindRecord(use, record);
    use.Step();
}

bool RecordWrites::Update(std::int32_t storedCode, const Record& record) {
    StatementUse use(FUpdate);
    BindRecord(use, record);
    use.Bind(6, std::int64_t{storedCode});
    use.Step();
    return use.Changes() > 0;
}

bool RecordWrites::Delete(std::int32_t code) {
    StatementUse use(FDelete);
    use.Bind(1, std::int64_t{code});
    use.Step();
    return use.Changes() > 0;
}

std::int64_t RecordWrites::Count() {
    StatementUse use(FCount);
    use.Step();
    return use.Integer(0);
}

std::optional<std::int32_t> RecordWrites::MaxCode() {
    StatementUse use(FMaxCode);
    if (!use.Step() || use.IsNull(0))
        return std::nullopt;
    return static_cast<std::int32_t>(use.Integer(0));
}

} // namespace vm::engine
