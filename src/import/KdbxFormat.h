#pragma once
// The constants of the KeePass 2 file format (KDBX 3.1 and 4.x) that the reader and the writer
// share: signatures, header field ids and the UUIDs that name ciphers and key derivations.

#include <array>
#include <cstdint>
#include <string_view>

namespace vm::import::kdbx {

using Uuid = std::array<unsigned char, 16>;

inline constexpr std::uint32_t kSignature1 = 0x9AA2D903;
inline constexpr std::uint32_t kSignature2 = 0xB54BFB67;
// The version word: major version in the high 16 bits.
inline constexpr std::uint32_t kVersion4 = 0x00040000;

// Outer header field ids (a byte each).
enum class HeaderField : unsigned char {
    End = 0,
    Comment = 1,
    CipherId = 2,
    CompressionFlags = 3,
    MasterSeed = 4,
    TransformSeed = 5,   // 3.1
    TransformRounds = 6, // 3.1
    EncryptionIv = 7,
    ProtectedStreamKey = 8,   // 3.1
    StreamStartBytes = 9,     // 3.1
    InnerRandomStreamId = 10, // 3.1
    KdfParameters = 11,       // 4.x
    PublicCustomData = 12,    // 4.x
};

// Inner header field ids (4.x), at the start of the decrypted payload.
enum class InnerField : unsigned char { End = 0, StreamId = 1, StreamKey = 2, Binary = 3 };

// The ciphers of the protected values inside the XML.
enum class InnerStreamId : std::uint32_t { None = 0, Salsa20 = 2, ChaCha20 = 3 };

enum class Cipher { Aes256, ChaCha20, Twofish };
enum class KdfKind { AesKdf, Argon2d, Argon2id };

inline constexpr Uuid kAes256Uuid = {0x31, 0xc1, 0xf2, 0xe6, 0xbf, 0x71, 0x43, 0x50,
                                     0xbe, 0x58, 0x05, 0x21, 0x6a, 0xfc, 0x5a, 0xff};
inline constexpr Uuid kChaCha20Uuid = {0xd6, 0x03, 0x8a, 0x2b, 0x8b, 0x6f, 0x4c, 0xb5,
                                       0xa5, 0x24, 0x33, 0x9a, 0x31, 0xdb, 0xb5, 0x9a};
inline constexpr Uuid kTwofishUuid = {0xad, 0x68, 0xf2, 0x9f, 0x57, 0x6f, 0x4b, 0xb9,
                                      0xa3, 0x6a, 0xd4, 0x7a, 0xf9, 0x65, 0x34, 0x6c};
inline constexpr Uuid kAesKdfUuid = {0xc9, 0xd9, 0xf3, 0x9a, 0x62, 0x8a, 0x44, 0x60,
                                     0xbf, 0x74, 0x0d, 0x08, 0xc1, 0x8a, 0x4f, 0xea};
inline constexpr Uuid kArgon2dUuid = {0xef, 0x63, 0x6d, 0xdf, 0x8c, 0x29, 0x44, 0x4b,
                                      0x91, 0xf7, 0xa9, 0xa4, 0x03, 0xe3, 0x0a, 0x0c};
inline constexpr Uuid kArgon2idUuid = {0x9e, 0x29, 0x8b, 0x19, 0x56, 0xdb, 0x47, 0x73,
                                       0xb2, 0x3d, 0xfc, 0x3e, 0xc6, 0xf0, 0xa1, 0xe6};

// The Argon2 version the format's parameters name (1.3); Botan implements only this one.
inline constexpr std::uint32_t kArgon2Version13 = 0x13;

// The fixed IV of the Salsa20 inner stream.
inline constexpr std::array<unsigned char, 8> kSalsa20Iv = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};

inline std::string_view AsView(const Uuid& uuid) {
    return {reinterpret_cast<const char*>(uuid.data()), uuid.size()};
}

} // namespace vm::import::kdbx
