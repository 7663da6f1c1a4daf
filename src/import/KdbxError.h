#pragma once
// The errors of the KDBX reader and writer: each names the file, as every import error does.

#include "engine/EngineError.h"

#include <string>

namespace vm::import::kdbx {

// Truncated, damaged or not a KeePass file at all.
[[noreturn]] inline void ThrowDamaged(const std::string& file, const std::string& what) {
    throw engine::EngineError(engine::ErrorCode::TableDamaged, file + ": " + what);
}

// A well-formed file using something this reader does not implement (a cipher, a key derivation).
[[noreturn]] inline void ThrowUnsupported(const std::string& file, const std::string& what) {
    throw engine::EngineError(engine::ErrorCode::InvalidValue, file + ": " + what);
}

} // namespace vm::import::kdbx
