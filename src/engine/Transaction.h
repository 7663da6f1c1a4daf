#pragma once
// A transaction on one connection, as a scope: it begins one unless the connection is already inside
// a transaction (then the outer one decides and this scope does nothing), commits on Commit(), and
// rolls back when it goes away uncommitted, so no error path can leave a transaction open.

#include <filesystem>

struct sqlite3;

namespace vm::engine {

class Connection;

class Transaction {
public:
    // Immediate takes the write lock at once, so two writers never both read and then collide on
    // their first write; Deferred only reads until it writes (a consistent read of another copy).
    enum class Lock { Immediate, Deferred };

    explicit Transaction(Connection& db, Lock lock = Lock::Immediate);
    Transaction(sqlite3* db, const std::filesystem::path& file, Lock lock = Lock::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when the connection was already inside a transaction.
    bool Owned() const { return FOwned; }
    // Throws EngineError when the commit fails; the destructor then rolls back.
    void Commit();
    // Ends the transaction without keeping anything (a dry run).
    void Rollback();

private:
    void Run(const char* sql);

    sqlite3* FDb;
    std::filesystem::path FFile;
    bool FOwned = false;
    bool FEnded = false;
};

} // namespace vm::engine
