#pragma once
// The statements the table prepares when it opens. Each cursor statement is one seek in the "WebSite"
// index (WebSite, Code): SQLite compares NULL with nothing, so a move that may cross between NULL and
// named websites takes a second statement rather than a row-value comparison. "WebSite >= ''" is the
// first named website: empty text is never stored, so '' sorts before every stored name, and unlike
// IS NOT NULL it seeks.

#include <array>
#include <string_view>

namespace vm::engine::sql {

#define VM_SELECT_RECORD "SELECT Code, WebSite, UserName, Password, Memo FROM Tavik "
#define VM_FORWARD " ORDER BY WebSite, Code LIMIT 1"
#define VM_BACKWARD " ORDER BY WebSite DESC, Code DESC LIMIT 1"

inline constexpr std::string_view kFirst = VM_SELECT_RECORD VM_FORWARD;
inline constexpr std::string_view kLast = VM_SELECT_RECORD VM_BACKWARD;
// From a named website (?1, ?2): the same name with a higher Code, then the next name.
inline constexpr std::string_view kNextSameSite =
    VM_SELECT_RECORD "WHERE WebSite = ?1 AND Code > ?2" VM_FORWARD;
inline constexpr std::string_view kNextSite = VM_SELECT_RECORD "WHERE WebSite > ?1" VM_FORWARD;
// From a NULL website (?1 = Code): the next NULL one, then the first named one.
inline constexpr std::string_view kNextNullSite =
    VM_SELECT_RECORD "WHERE WebSite IS NULL AND Code > ?1" VM_FORWARD;
inline constexpr std::string_view kFirstNamedSite = VM_SELECT_RECORD "WHERE WebSite >= ''" VM_FORWARD;
// Backwards from a named website: the same name with a lower Code, a lower name, then the last NULL one.
inline constexpr std::string_view kPriorSameSite =
    VM_SELECT_RECORD "WHERE WebSite = ?1 AND Code < ?2" VM_BACKWARD;
inline constexpr std::string_view kPriorSite = VM_SELECT_RECORD "WHERE WebSite < ?1" VM_BACKWARD;
inline constexpr std::string_view kLastNullSite = VM_SELECT_RECORD "WHERE WebSite IS NULL" VM_BACKWARD;
// Backwards from a NULL website (?1 = Code).
inline constexpr std::string_view kPriorNullSite =
    VM_SELECT_RECORD "WHERE WebSite IS NULL AND Code < ?1" VM_BACKWARD;
// Nearest key: the first record whose website is >= ?1.
inline constexpr std::string_view kNearest = VM_SELECT_RECORD "WHERE WebSite >= ?1" VM_FORWARD;
inline constexpr std::string_view kByCode = VM_SELECT_RECORD "WHERE Code = ?1";
// Every record in index order, read in one pass (exports, searches).
inline constexpr std::string_view kAllInOrder = VM_SELECT_RECORD "ORDER BY WebSite, Code";

#undef VM_SELECT_RECORD
#undef VM_FORWARD
#undef VM_BACKWARD

struct NamedStatement {
    std::string_view Name;
    std::string_view Sql;
};

inline constexpr std::array<NamedStatement, 12> kCursorStatements = {{
    {"first", kFirst},
    {"last", kLast},
    {"next, same website", kNextSameSite},
    {"next website", kNextSite},
    {"next, NULL website", kNextNullSite},
    {"first named website", kFirstNamedSite},
    {"prior, same website", kPriorSameSite},
    {"prior website", kPriorSite},
    {"last NULL website", kLastNullSite},
    {"prior, NULL website", kPriorNullSite},
    {"nearest", kNearest},
    {"by code", kByCode},
}};

// Writes and whole-table queries. Every change raises the record's versions for this copy's writer
// (?7) at the time ?8 (ChangeStamps.h); a record keeps its identity through a change of Code.
inline constexpr std::string_view kInsert =
    "INSERT INTO Tavik(Code, WebSite, UserName, Password, Memo, RecordId, Versions) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, vm_stamp(NULL, ?7, ?8))";
inline constexpr std::string_view kUpdate =
    "UPDATE Tavik SET Code = ?1, WebSite = ?2, UserName = ?3, Password = ?4, Memo = ?5, "
    "RecordId = coalesce(RecordId, Code), Versions = vm_stamp(Versions, ?7, ?8) WHERE Code = ?6";
// Remembers a record about to be deleted (?1 = Code), with the deletion as its last change.
inline constexpr std::string_view kBury =
    "INSERT OR REPLACE INTO TavikDeleted(RecordId, Code, Versions, Deleted) "
    "SELECT coalesce(RecordId, Code), Code, vm_stamp(Versions, ?2, ?3), ?3 FROM Tavik WHERE Code = ?1";
inline constexpr std::string_view kDelete = "DELETE FROM Tavik WHERE Code = ?1";
inline constexpr std::string_view kForgetOldDeletions = "DELETE FROM TavikDeleted WHERE Deleted < ?1";
inline constexpr std::string_view kCount = "SELECT count(*) FROM Tavik";
inline constexpr std::string_view kMaxCode = "SELECT max(Code) FROM Tavik";

// The table as velmoran-db init creates it.
inline constexpr std::string_view kCreateTable =
    "CREATE TABLE Tavik(Code INTEGER PRIMARY KEY, WebSite TEXT, UserName TEXT, Password TEXT, Memo TEXT, "
    "RecordId INTEGER, Versions BLOB)";
inline constexpr std::string_view kCreateIndex = "CREATE INDEX WebSite ON Tavik(WebSite, Code)";
// The size of the text fields, one row, in a table that declares one; a table without it is a classic
// one (kClassicTextFieldSize).
inline constexpr std::string_view kCreateTextSize = "CREATE TABLE IF NOT EXISTS TavikTextSize(Size INTEGER NOT NULL)";
inline constexpr std::string_view kHasTextSize =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'TavikTextSize'";
inline constexpr std::string_view kReadTextSize = "SELECT Size FROM TavikTextSize";
inline constexpr std::string_view kClearTextSize = "DELETE FROM TavikTextSize";
inline constexpr std::string_view kInsertTextSize = "INSERT INTO TavikTextSize(Size) VALUES(?1)";
// Also what an older table gets when it is upgraded, hence IF NOT EXISTS.
inline constexpr std::string_view kCreateStampTables =
    "CREATE TABLE IF NOT EXISTS TavikDeleted(RecordId INTEGER PRIMARY KEY, Code INTEGER NOT NULL, "
    "Versions BLOB, Deleted INTEGER NOT NULL); "
    "CREATE TABLE IF NOT EXISTS TavikCopy(Writer INTEGER NOT NULL, Device INTEGER NOT NULL, "
    "Inode INTEGER NOT NULL)";

} // namespace vm::engine::sql
