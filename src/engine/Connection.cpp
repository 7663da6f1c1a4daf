#include "Connection.h"

#include "SqliteError.h"

#include <sqlite3.h>

#include <chrono>
#include <random>
#include <thread>
#include <utility>

namespace vm::engine {

namespace {

// Waits for another process's transaction, for at most kBusyTimeoutMs. SQLite's own busy timeout
// sleeps ever longer, up to 100 ms, so it keeps missing the short gaps between the transactions of
// a process that writes without pause, and gives up as "busy". Short waits of random length find
// those gaps.
int WaitForOtherProcess(void*, int attempt) {
    thread_local std::chrono::steady_clock::time_point started;
    thread_local std::minstd_rand jitter(std::random_device{}());
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0)
        started = now;
    else if (now - started >= std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(100 + jitter() % 900));
    return 1;
}

// "file:" and the path with every byte a URI could read otherwise ('?', '#', '%', blanks, any
// byte outside ASCII) written as %XX, then the parameter that makes the file immutable.
std::string ImmutableUri(const std::filesystem::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : std::filesystem::absolute(file).string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri + "?immutable=1";
}

} // namespace

Connection::Connection(const std::filesystem::path& file, Access access, const std::string& vfs) : FFile(file) {
    int flags = (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    std::string name = file.string();
    if (access == Access::Immutable) {
        flags |= SQLITE_OPEN_URI;
        name = ImmutableUri(file);
    }
    const int rc = sqlite3_open_v2(name.c_str(), &FDb, flags, vfs.empty() ? nullptr : vfs.c_str());
    if (rc != SQLITE_OK) {
        const EngineError error = SqliteError(FDb, rc, file);
        Close();
        throw error;
    }
    sqlite3_extended_result_codes(FDb, 1);
    // Another process may be in the middle of a write: wait for it rather than fail.
    sqlite3_busy_handler(FDb, WaitForOtherProcess, nullptr);
}

Connection::~Connection() {
    Close();
}

Connection::Connection(Connection&& other) noexcept
    : FDb(std::exchange(other.FDb, nullptr)), FFile(std::move(other.FFile)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        Close();
        FDb = std::exchange(other.FDb, nullptr);
        FFile = std::move(other.FFile);
    }
    return *this;
}

void Connection::Key(const SecretBuffer& keyText) {
    if (const int rc = sqlite3_key_v2(FDb, "main", keyText.Data(), static_cast<int>(keyText.Size()));
        rc != SQLITE_OK)
        ThrowSqlite(FDb, rc, FFile);
}

bool Connection::SchemaReadable() {
    const int rc = sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    if (rc == SQLITE_NOTADB)
        return false;
    ThrowSqlite(FDb, sqlite3_extended_errcode(FDb), FFile);
}

void Connection::Exec(const std::string& sql) {
    if (const int rc = sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
        ThrowSqlite(FDb, sqlite3_extended_errcode(FDb), FFile);
}

void Connection::Close() {
    if (FDb) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
}

} // namespace vm::engine
