#pragma once
// The outer, unencrypted header of a KDBX file: the format version, the payload cipher, the key
// derivation and its parameters, the seeds. Read for versions 3.1 and 4.x, written for 4.0.

#include "KdbxFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vm::import::kdbx {

struct KdfParameters {
    KdfKind Kind = KdfKind::AesKdf;
    std::string Seed;              // AES-KDF's seed or Argon2's salt
    std::uint64_t Rounds = 0;      // AES-KDF
    std::uint64_t MemoryBytes = 0; // Argon2
    std::uint64_t Iterations = 0;
    std::uint32_t Parallelism = 0;
    std::string SecretKey; // Argon2's optional inputs
    std::string AssociatedData;
};

struct KdbxHeader {
    std::uint16_t Major = 4;
    std::uint16_t Minor = 0;
    Cipher PayloadCipher = Cipher::ChaCha20;
    bool Compressed = true;
    std::string MasterSeed;
    std::string EncryptionIv;
    KdfParameters Kdf;
    // Version 3.1 only: 4.x keeps these in the inner header or has none.
    std::string ProtectedStreamKey;
    std::string StreamStartBytes;
    InnerStreamId StreamId = InnerStreamId::None;
    // The header's length in the file, signatures included: what its hash and HMAC cover.
    std::size_t Size = 0;
};

// Reads the header at the start of `bytes`; `file` names the file in errors (ErrorCode::TableDamaged
// for a damaged or foreign file, ErrorCode::InvalidValue for a cipher, key derivation or version this
// reader does not know).
KdbxHeader ReadHeader(std::string_view bytes, const std::string& file);

// The bytes of a 4.0 header (Kdf: Argon2 only).
std::string WriteHeader(const KdbxHeader& header);

} // namespace vm::import::kdbx
