#include "SqliteError.h"

#include <sqlite3.h>

#include <string>

namespace vm::engine {

EngineError SqliteError(sqlite3* db, int rc, const std::filesystem::path& table) {
    const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const std::string where = table.string();
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            return EngineError(ErrorCode::KeyViolation, kKeyViolationMessage);
        return EngineError(ErrorCode::InvalidValue,
                           "The table " + where + " refused the record: " + detail + ".");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineError(ErrorCode::TableInUse,
                           "The table " + where + " is busy: another program is writing it. Try again.");
    case SQLITE_READONLY:
        // SQLite writes nothing into a file that was renamed or replaced since it was opened.
        if (rc == SQLITE_READONLY_DBMOVED)
            return EngineError(
                ErrorCode::TableReplaced,
                "The table file " + where +
                    " was replaced by another program (for example a sync tool) while this change "
                    "was being written; nothing was written.");
        return EngineError(ErrorCode::ReadOnly, "The table " + where + " is read-only.");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return EngineError(ErrorCode::TableDamaged, "The table " + where + " is damaged: " + detail + ".");
    case SQLITE_FULL:
        return EngineError(ErrorCode::Storage, "The disk holding " + where + " is full.");
    default:
        return EngineError(ErrorCode::Storage, "Could not read or write the table " + where + ": " + detail +
                                                   " (storage error " + std::to_string(rc) + ").");
    }
}

void ThrowSqlite(sqlite3* db, int rc, const std::filesystem::path& table) {
    throw SqliteError(db, rc, table);
}

} // namespace vm::engine
