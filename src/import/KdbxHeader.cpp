#include "KdbxHeader.h"

#include "ByteOrder.h"
#include "KdbxError.h"
#include "VariantDictionary.h"

#include <algorithm>
#include <map>
#include <optional>

namespace vm::import::kdbx {

namespace {

const unsigned char* At(std::string_view bytes, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + at;
}

bool Is(std::string_view bytes, const Uuid& uuid) {
    return bytes == AsView(uuid);
}

Cipher CipherOf(std::string_view id, const std::string& file) {
    if (Is(id, kAes256Uuid))
        return Cipher::Aes256;
    if (Is(id, kChaCha20Uuid))
        return Cipher::ChaCha20;
    if (Is(id, kTwofishUuid))
        return Cipher::Twofish;
    ThrowUnsupported(file, "the file is encrypted with a cipher this import does not know (AES-256, ChaCha20 "
                           "and Twofish are known)");
}

KdfParameters KdfOf(std::string_view bytes, const std::string& file) {
    const std::optional<VariantDictionary> dictionary = VariantDictionary::Parse(bytes);
    if (!dictionary)
        ThrowDamaged(file, "the key derivation parameters are damaged");
    const std::optional<std::string> uuid = dictionary->Bytes("$UUID");
    KdfParameters kdf;
    if (uuid && Is(*uuid, kAesKdfUuid)) {
        kdf.Kind = KdfKind::AesKdf;
        const auto rounds = dictionary->UInt64("R");
        const auto seed = dictionary->Bytes("S");
        if (!rounds || !seed || seed->size() != 32)
            ThrowDamaged(file, "the AES-KDF parameters are incomplete");
        kdf.Rounds = *rounds;
        kdf.Seed = *seed;
        return kdf;
    }
    if (uuid && (Is(*uuid, kArgon2dUuid) || Is(*uuid, kArgon2idUuid))) {
        kdf.Kind = Is(*uuid, kArgon2dUuid) ? KdfKind::Argon2d : KdfKind::Argon2id;
        const auto salt = dictionary->Bytes("S");
        const auto parallelism = dictionary->UInt32("P");
        const auto memory = dictionary->UInt64("M");
        const auto iterations = dictionary->UInt64("I");
        const auto version = dictionary->UInt32("V");
        if (!salt || !parallelism || !memory || !iterations || !version)
            ThrowDamaged(file, "the Argon2 parameters are incomplete");
        if (*version != kArgon2Version13)
            ThrowUnsupported(file, "the file uses Argon2 version " + std::to_string(*version) +
                                       "; only version 19 (1.3) is supported");
        if (*parallelism == 0 || *iterations == 0 || *memory < 8 * 1024 * std::uint64_t{*parallelism})
            ThrowDamaged(file, "the Argon2 parameters are out of range");
        kdf.Seed = *salt;
        kdf.Parallelism = *parallelism;
        kdf.MemoryBytes = *memory;
        kdf.Iterations = *iterations;
        kdf.SecretKey = dictionary->Bytes("K").value_or("");
        kdf.AssociatedData = dictionary->Bytes("A").value_or("");
        return kdf;
    }
    ThrowUnsupported(file, "the file uses a key derivation this import does not know (AES-KDF, Argon2d "
                           "and Argon2id are known)");
}

const Uuid& UuidOf(Cipher cipher) {
    switch (cipher) {
    case Cipher::Aes256:
        return kAes256Uuid;
    case Cipher::Twofish:
        return kTwofishUuid;
    case Cipher::ChaCha20:
        break;
    }
    return kChaCha20Uuid;
}

void PutField(std::string& out, HeaderField id, std::string_view data) {
    out += static_cast<char>(id);
    PutLittleEndian(out, data.size(), 4);
    out += data;
}

} // namespace

KdbxHeader ReadHeader(std::string_view bytes, const std::string& file) {
    if (bytes.size() < 12 || LittleEndian32(At(bytes, 0)) != kSignature1 ||
        LittleEndian32(At(bytes, 4)) != kSignature2)
        ThrowDamaged(file, "not a KeePass database (KDBX file)");
    KdbxHeader header;
    const std::uint32_t version = LittleEndian32(At(bytes, 8));
    header.Major = static_cast<std::uint16_t>(version >> 16);
    header.Minor = static_cast<std::uint16_t>(version & 0xFFFF);
    if (header.Major != 3 && header.Major != 4)
        ThrowUnsupported(file, "KDBX version " + std::to_string(header.Major) + "." +
                                   std::to_string(header.Minor) + " is not supported (3.1 and 4.x are)");
    const std::size_t sizeBytes = header.Major == 3 ? 2 : 4;

    std::map<HeaderField, std::string_view> fields;
    std::size_t at = 12;
    for (;;) {
        if (bytes.size() - at < 1 + sizeBytes)
            ThrowDamaged(file, "the file ends inside its header");
        const auto id = static_cast<HeaderField>(bytes[at]);
        const std::size_t size =
            sizeBytes == 2 ? LittleEndian16(At(bytes, at + 1)) : LittleEndian32(At(bytes, at + 1));
        at += 1 + sizeBytes;
        if (bytes.size() - at < size)
            ThrowDamaged(file, "the file ends inside its header");
        fields[id] = bytes.substr(at, size);
        at += size;
        if (id == HeaderField::End)
            break;
    }
    header.Size = at;

    const auto field = [&](HeaderField id, const char* what) {
        const auto it = fields.find(id);
        if (it == fields.end())
            ThrowDamaged(file, std::string("the header has no ") + what);
        return it->second;
    };
    header.PayloadCipher = CipherOf(field(HeaderField::CipherId, "cipher"), file);
    const std::string_view compression = field(HeaderField::CompressionFlags, "compression flag");
    if (compression.size() != 4 || LittleEndian32(At(compression, 0)) > 1)
        ThrowUnsupported(file, "the file uses a compression this import does not know");
    header.Compressed = LittleEndian32(At(compression, 0)) == 1;
    header.MasterSeed = field(HeaderField::MasterSeed, "master seed");
    header.EncryptionIv = field(HeaderField::EncryptionIv, "encryption IV");
    if (header.MasterSeed.size() != 32)
        ThrowDamaged(file, "the master seed is not 32 bytes");
    const std::size_t ivSize = header.PayloadCipher == Cipher::ChaCha20 ? 12 : 16;
    if (header.EncryptionIv.size() != ivSize)
        ThrowDamaged(file, "the encryption IV is not " + std::to_string(ivSize) + " bytes");

    if (header.Major == 4) {
        header.Kdf = KdfOf(field(HeaderField::KdfParameters, "key derivation parameters"), file);
        return header;
    }
    header.Kdf.Kind = KdfKind::AesKdf;
    header.Kdf.Seed = field(HeaderField::TransformSeed, "transform seed");
    const std::string_view rounds = field(HeaderField::TransformRounds, "transform rounds");
    if (rounds.size() != 8 || header.Kdf.Seed.size() != 32)
        ThrowDamaged(file, "the AES-KDF parameters are damaged");
    header.Kdf.Rounds = LittleEndian64(At(rounds, 0));
    header.ProtectedStreamKey = field(HeaderField::ProtectedStreamKey, "protected stream key");
    header.StreamStartBytes = field(HeaderField::StreamStartBytes, "stream start bytes");
    const std::string_view streamId = field(HeaderField::InnerRandomStreamId, "inner stream id");
    if (streamId.size() != 4 || header.StreamStartBytes.size() != 32)
        ThrowDamaged(file, "the inner stream fields are damaged");
    header.StreamId = static_cast<InnerStreamId>(LittleEndian32(At(streamId, 0)));
    return header;
}

std::string WriteHeader(const KdbxHeader& header) {
    std::string out;
    PutLittleEndian(out, kSignature1, 4);
    PutLittleEndian(out, kSignature2, 4);
    PutLittleEndian(out, (std::uint32_t{header.Major} << 16) | header.Minor, 4);
    PutField(out, HeaderField::CipherId, AsView(UuidOf(header.PayloadCipher)));
    std::string compression;
    PutLittleEndian(compression, header.Compressed ? 1 : 0, 4);
    PutField(out, HeaderField::CompressionFlags, compression);
    PutField(out, HeaderField::MasterSeed, header.MasterSeed);
    PutField(out, HeaderField::EncryptionIv, header.EncryptionIv);
    VariantDictionary kdf;
    kdf.SetBytes("$UUID",
                 std::string(AsView(header.Kdf.Kind == KdfKind::Argon2d ? kArgon2dUuid : kArgon2idUuid)));
    kdf.SetBytes("S", header.Kdf.Seed);
    kdf.SetUInt32("P", header.Kdf.Parallelism);
    kdf.SetUInt64("M", header.Kdf.MemoryBytes);
    kdf.SetUInt64("I", header.Kdf.Iterations);
    kdf.SetUInt32("V", kArgon2Version13);
    PutField(out, HeaderField::KdfParameters, kdf.Serialize());
    PutField(out, HeaderField::End, "\r\n\r\n");
    return out;
}

} // namespace vm::import::kdbx
