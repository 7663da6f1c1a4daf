#pragma once
// The encrypted payload of a KDBX file: the cipher over it, and the block framing around it (4.x:
// blocks each with an HMAC-SHA-256; 3.1: blocks each with a SHA-256, inside the encryption).

#include "KdbxFormat.h"

#include "engine/SecretBuffer.h"

#include <string>
#include <string_view>

namespace vm::import::kdbx {

// Encrypts or decrypts in place with the payload cipher: AES-256 and Twofish in CBC mode (the
// padding is left for StripPadding and added by AddPadding), ChaCha20 as a stream.
void DecryptInPlace(Cipher cipher, const engine::SecretBuffer& key, std::string_view iv,
                    engine::SecretBuffer& data);
void EncryptInPlace(Cipher cipher, const engine::SecretBuffer& key, std::string_view iv,
                    engine::SecretBuffer& data);

// CBC's PKCS#7 padding: false when the decrypted end is not a valid padding (a wrong key, or a
// damaged file). Nothing to do for ChaCha20.
bool StripPadding(Cipher cipher, engine::SecretBuffer& data);
void AddPadding(Cipher cipher, engine::SecretBuffer& data);

// The 4.x block stream following the header: checks each block's HMAC (key from `hmacBase`) and
// returns the blocks' contents joined. ErrorCode::TableDamaged naming `file` for a bad HMAC or a
// stream that ends early.
engine::SecretBuffer ReadHmacBlocks(std::string_view stream, const engine::SecretBuffer& hmacBase,
                                    const std::string& file);
std::string WriteHmacBlocks(std::string_view payload, const engine::SecretBuffer& hmacBase);

// The 3.1 hashed block stream (inside the decrypted payload, after the stream start bytes): checks
// each block's SHA-256 and returns the contents joined.
engine::SecretBuffer ReadHashedBlocks(std::string_view stream, const std::string& file);

// HMAC-SHA-256 of `parts` under `key`.
engine::SecretBuffer HmacSha256(const engine::SecretBuffer& key,
                                std::initializer_list<std::string_view> parts);

} // namespace vm::import::kdbx
