#pragma once
// Starts the libraries the engine stands on (SQLCipher's SQLite and libsodium) once per process.

namespace vm::engine {

// Throws ErrorCode::EngineStart when either library cannot initialise. Safe to call repeatedly.
void StartStorageLibrary();

} // namespace vm::engine
