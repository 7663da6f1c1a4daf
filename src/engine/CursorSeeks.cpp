#include "CursorSeeks.h"

#include "RecordValues.h"
#include "TableSql.h"

namespace vm::engine {

namespace {

constexpr Statement::Preparation kLater = Statement::Preparation::AtFirstUse;

} // namespace

CursorSeeks::CursorSeeks(sqlite3* db, const std::filesystem::path& table)
    : FTable(table), FFirst(db, std::string(sql::kFirst), table, kLater), FLast(db, std::string(sql::kLast), table, kLater),
      FNextSameSite(db, std::string(sql::kNextSameSite), table, kLater),
      FNextSite(db, std::string(sql::kNextSite), table, kLater),
      FNextNullSite(db, std::string(sql::kNextNullSite), table, kLater),
      FFirstNamedSite(db, std::string(sql::kFirstNamedSite), table, kLater),
      FPriorSameSite(db, std::string(sql::kPriorSameSite), table, kLater),
      FPriorSite(db, std::string(sql::kPriorSite), table, kLater),
      FLastNullSite(db, std::string(sql::kLastNullSite), table, kLater),
      FPriorNullSite(db, std::string(sql::kPriorNullSite), table, kLater),
      FNearest(db, std::string(sql::kNearest), table, kLater), FByCode(db, std::string(sql::kByCode), table, kLater) {}

std::optional<Record> CursorSeeks::Fetch(StatementUse& use) {
    if (!use.Step())
        return std::nullopt;
    return ReadRecord(use, FTable);
}

std::optional<Record> CursorSeeks::First() {
    StatementUse use(FFirst);
    return Fetch(use);
}

std::optional<Record> CursorSeeks::Last() {
    StatementUse use(FLast);
    return Fetch(use);
}

std::optional<Record> CursorSeeks::After(const IndexKey& key) {
    if (!key.WebSite) {
        {
            StatementUse use(FNextNullSite);
            use.Bind(1, std::int64_t{key.Code});
            if (auto found = Fetch(use))
                return found;
        }
        StatementUse use(FFirstNamedSite);
        return Fetch(use);
    }
    {
        StatementUse use(FNextSameSite);
        use.Bind(1, key.WebSite).Bind(2, std::int64_t{key.Code});
        if (auto found = Fetch(use))
            return found;
    }
    StatementUse use(FNextSite);
    use.Bind(1, key.WebSite);
    return Fetch(use);
}

std::optional<Record> CursorSeeks::Before(const IndexKey& key) {
    if (!key.WebSite) {
        StatementUse use(FPriorNullSite);
        use.Bind(1, std::int64_t{key.Code});
        return Fetch(use);
    }
    {
        StatementUse use(FPriorSameSite);
        use.Bind(1, key.WebSite).Bind(2, std::int64_t{key.Code});
        if (auto found = Fetch(use))
            return found;
    }
    {
        StatementUse use(FPriorSite);
        use.Bind(1, key.WebSite);
        if (auto found = Fetch(use))
            return found;
    }
    StatementUse use(FLastNullSite);
    return Fetch(use);
}

std::optional<Record> CursorSeeks::AtOrAfter(const std::optional<std::string>& webSite) {
    if (!webSite || webSite->empty())
        return First();
    StatementUse use(FNearest);
    use.Bind(1, webSite);
    return Fetch(use);
}

std::optional<Record> CursorSeeks::ByCode(std::int32_t code) {
    StatementUse use(FByCode);
    use.Bind(1, std::int64_t{code});
    return Fetch(use);
}

} // namespace vm::engine
