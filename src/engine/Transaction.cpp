#include "Transaction.h"

#include "Connection.h"
#include "SqliteError.h"

#include <sqlite3.h>

namespace vm::engine {

Transaction::Transaction(Connection& db, Lock lock) : Transaction(db.Handle(), db.File(), lock) {}

Transaction::Transaction(sqlite3* db, const std::filesystem::path& file, Lock lock) : FDb(db), FFile(file) {
    if (!sqlite3_get_autocommit(FDb))
        return;
    Run(lock == Lock::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    FOwned = true;
}

Transaction::~Transaction() {
    // An error may already have ended the transaction inside SQLite; ROLLBACK then only reports that.
    if (FOwned && !FEnded)
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    if (!FOwned || FEnded)
        return;
    Run("COMMIT");
    FEnded = true;
}

void Transaction::Rollback() {
    if (!FOwned || FEnded)
        return;
    FEnded = true;
    Run("ROLLBACK");
}

void Transaction::Run(const char* sql) {
    if (const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        ThrowSqlite(FDb, sqlite3_extended_errcode(FDb), FFile);
}

} // namespace vm::engine
