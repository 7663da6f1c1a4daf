/*
 * Initialises SQLite and then libsodium. A failure in either becomes an EngineStart error, and
 * SQLite's failure code is spelled out by sqlite3_errstr.
 */
#include "StorageLibrary.h"

#include "EngineError.h"

#include <sodium.h>
#include <sqlite3.h>

#include <string>

namespace vm::engine {

void StartStorageLibrary() {
    if (const int rc = sqlite3_initialize(); rc != SQLITE_OK)
        throw EngineError(ErrorCode::EngineStart,
                          std::string("The storage library could not start: ") + sqlite3_errstr(rc) + ".");
    if (sodium_init() < 0)
        throw EngineError(ErrorCode::EngineStart, "The cryptography library could not start.");
}

} // namespace vm::engine
