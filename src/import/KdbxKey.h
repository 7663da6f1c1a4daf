#pragma once
// The keys of a KDBX file: the composite key from the password and the key file, its
// transformation by the file's key derivation, and the payload and HMAC keys derived from that.
// Every key lives in a SecretBuffer.

#include "KdbxHeader.h"

#include "engine/SecretBuffer.h"

#include <optional>
#include <string>
#include <string_view>

namespace vm::import::kdbx {

// The 32-byte key a key file stands for: an XML key file's (version 1.0 base64, 2.0 hex), a
// 32-byte binary file or 64 hex digits as they are, any other file's SHA-256. `file` names the
// key file in errors (a damaged XML key file, a version 2.0 hash that does not match).
engine::SecretBuffer KeyFileKey(std::string_view content, const std::string& file);

// SHA-256 over SHA-256(password) and the key file's key; either may be absent, not both.
engine::SecretBuffer CompositeKey(const engine::SecretBuffer* password,
                                  const engine::SecretBuffer* keyFileKey);

// The composite key through AES-KDF or Argon2: 32 bytes. ErrorCode::Storage when Argon2 cannot get
// its memory.
engine::SecretBuffer TransformKey(const engine::SecretBuffer& composite, const KdfParameters& kdf);

struct MasterKeys {
    engine::SecretBuffer Payload; // the payload cipher's key, 32 bytes
    engine::SecretBuffer Hmac;    // the base of the 4.x header and block HMAC keys, 64 bytes
};

MasterKeys DeriveMasterKeys(std::string_view masterSeed, const engine::SecretBuffer& transformed);

// The HMAC-SHA-256 key of block `index` (the header's is index 2^64-1): SHA-512(index || base).
engine::SecretBuffer BlockHmacKey(const engine::SecretBuffer& base, std::uint64_t index);

} // namespace vm::import::kdbx
