#pragma once
// One SQLite (SQLCipher) connection to a table file, closed when it goes away.

#include "SecretBuffer.h"

#include <filesystem>
#include <string>

struct sqlite3;

namespace vm::engine {

inline constexpr int kBusyTimeoutMs = 5000;

class Connection {
public:
    // Immutable: read-only, and SQLite takes the file to stay as it is while open: it takes no
    // locks and never creates a -wal, -shm or journal beside it.
    enum class Access { ReadWrite, ReadOnly, Immutable };

    Connection() = default;
    // Opens an existing file; `vfs` empty means the default one. Throws EngineError.
    Connection(const std::filesystem::path& file, Access access, const std::string& vfs);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    sqlite3* Handle() const { return FDb; }
    bool IsOpen() const { return FDb != nullptr; }
    const std::filesystem::path& File() const { return FFile; }

    // Hands SQLCipher the raw key with its salt (x'...').
    void Key(const SecretBuffer& keyText);
    // True when the schema can be read; false when the first page is unreadable (a wrong key, or not a
    // database); other failures throw.
    bool SchemaReadable();

    void Exec(const std::string& sql);

    void Close();

private:
    sqlite3* FDb = nullptr;
    std::filesystem::path FFile;
};

} // namespace vm::engine
