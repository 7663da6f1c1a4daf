#pragma once
// A statement prepared once when the table opens, and one use of it that binds, steps and always
// resets: a statement left unreset would keep a read lock and block other processes' writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vm::engine {

class Statement {
public:
    // AtFirstUse: prepared by the first Handle(), for statements an open may never need (the rarer
    // cursor moves), so that opening stays cheap.
    enum class Preparation { Now, AtFirstUse };

    Statement(sqlite3* db, const std::string& sql, const std::filesystem::path& table,
              Preparation preparation = Preparation::Now);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Throws EngineError when a statement prepared at first use cannot be prepared.
    sqlite3_stmt* Handle() const;
    // Never prepares: null for a statement not used yet.
    sqlite3_stmt* HandleIfPrepared() const { return FHandle; }
    sqlite3* Db() const { return FDb; }
    const std::filesystem::path& TablePath() const { return FTable; }

private:
    void Prepare() const;

    sqlite3* FDb;
    mutable sqlite3_stmt* FHandle = nullptr;
    std::string FSql;
    std::filesystem::path FTable;
};

class StatementUse {
public:
    explicit StatementUse(Statement& statement) : FStatement(statement) {}
    ~StatementUse();
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    StatementUse& Bind(int index, std::int64_t value);
    // The text is not copied: it must outlive this use.
    StatementUse& Bind(int index, const std::optional<std::string>& text);
    // The bytes are not copied either.
    StatementUse& BindBlob(int index, std::string_view bytes);

    // True when a row is there to read; false when the statement is done. Throws EngineError.
    bool Step();

    std::int64_t Integer(int column) const;
    bool IsNull(int column) const;
    std::optional<std::string> Text(int column) const;
    // Valid until the next step; empty for NULL.
    std::string_view Blob(int column) const;
    int Changes() const;

private:
    Statement& FStatement;
};

} // namespace vm::engine
