#include "RecordWrites.h"

#include "RecordValues.h"
#include "SqliteError.h"
#include "TableSql.h"
#include "Transaction.h"

#include <sqlite3.h>

namespace vm::engine {

RecordWrites::Changes::Changes(sqlite3* db, const std::filesystem::path& table)
    : Insert(db, std::string(sql::kInsert), table), Update(db, std::string(sql::kUpdate), table),
      Bury(db, std::string(sql::kBury), table), Delete(db, std::string(sql::kDelete), table),
      ForgetOldDeletions(db, std::string(sql::kForgetOldDeletions), table) {}

RecordWrites::RecordWrites(sqlite3* db, const std::filesystem::path& table, ChangeStamps* stamps)
    : FDb(db), FTable(table), FStamps(stamps), FCount(db, std::string(sql::kCount), table), FMaxCode(db, std::string(sql::kMaxCode), table) {}

RecordWrites::Changes& RecordWrites::Prepared() {
    if (!FChanges)
        FChanges = std::make_unique<Changes>(FDb, FTable);
    return *FChanges;
}

void RecordWrites::Insert(const Record& record) {
    const std::int64_t writer = FStamps->Writer();
    StatementUse use(Prepared().Insert);
    BindRecord(use, record);
    use.Bind(6, FStamps->NewRecordId()).Bind(7, writer).Bind(8, FStamps->Now());
    use.Step();
}

bool RecordWrites::Update(std::int32_t storedCode, const Record& record) {
    const std::int64_t writer = FStamps->Writer();
    StatementUse use(Prepared().Update);
    BindRecord(use, record);
    use.Bind(6, std::int64_t{storedCode}).Bind(7, writer).Bind(8, FStamps->Now());
    use.Step();
    return use.Changes() > 0;
}

bool RecordWrites::Delete(std::int32_t code) {
    const std::int64_t writer = FStamps->Writer();
    const std::int64_t now = FStamps->Now();
    Changes& changes = Prepared();
    bool deleted = false;
    Transaction transaction(FDb, FTable);
    {
        StatementUse bury(changes.Bury);
        bury.Bind(1, std::int64_t{code}).Bind(2, writer).Bind(3, now);
        bury.Step();
    }
    {
        StatementUse remove(changes.Delete);
        remove.Bind(1, std::int64_t{code});
        remove.Step();
        deleted = remove.Changes() > 0;
    }
    {
        StatementUse forget(changes.ForgetOldDeletions);
        forget.Bind(1, now - kTombstoneLifeMs);
        forget.Step();
    }
    transaction.Commit();
    return deleted;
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
