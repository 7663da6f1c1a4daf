#include "KdbxFile.h"

#include "Gzip.h"
#include "KdbxError.h"
#include "KdbxInnerStream.h"
#include "KdbxKey.h"
#include "KdbxPayload.h"

#include "engine/RegularFile.h"

#include <botan/exceptn.h>
#include <botan/hash.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vm::import::kdbx {

using engine::EngineError;
using engine::ErrorCode;
using engine::SecretBuffer;

namespace {

// Reads a whole regular file into `out`, which may be locked memory.
template <typename Buffer>
void ReadWhole(const std::filesystem::path& file, std::string_view what, Buffer& out) {
    const engine::FileDescriptor fd(
        engine::OpenRegularFile(file, O_RDONLY, 0, ErrorCode::TableMissing, what));
    if (!fd.Valid())
        throw EngineError(ErrorCode::TableMissing, file.string() + ": cannot open: " + std::strerror(errno));
    char chunk[1 << 14];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EngineError(ErrorCode::TableMissing,
                              file.string() + ": cannot read: " + std::strerror(errno));
        if (got == 0)
            break;
        out.append(chunk, static_cast<std::size_t>(got));
    }
    sodium_memzero(chunk, sizeof chunk);
}

// Adapts SecretBuffer to ReadWhole's append.
struct SecretAppender {
    SecretBuffer& Buffer;
    void append(const char* data, std::size_t size) { Buffer.Append({data, size}); }
};

SecretBuffer Sha256(std::initializer_list<std::string_view> parts) {
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    for (std::string_view part : parts)
        hash->update(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
    SecretBuffer out(32);
    hash->final(reinterpret_cast<std::uint8_t*>(out.Data()));
    return out;
}

EngineError WrongKey(const std::string& file) {
    return EngineError(ErrorCode::WrongPassword, file + ": wrong password or key file");
}

void Decompress(KdbxContent& content) {
    if (!content.Header.Compressed)
        return;
    std::optional<SecretBuffer> plain = Gunzip(content.Payload.View());
    if (!plain)
        ThrowDamaged(content.File, "the file is damaged (its compressed contents do not unpack)");
    content.Payload = std::move(*plain);
}

} // namespace

LockedKdbx LockedKdbx::Read(const std::filesystem::path& file) {
    std::string bytes;
    ReadWhole(file, "a file to import", bytes);
    return FromBytes(std::move(bytes), file.string());
}

LockedKdbx LockedKdbx::FromBytes(std::string bytes, std::string name) {
    KdbxHeader header = ReadHeader(bytes, name);
    return LockedKdbx(std::move(bytes), std::move(name), std::move(header));
}

std::shared_ptr<const KdbxContent> LockedKdbx::Unlock(const SecretBuffer* password,
                                                      const SecretBuffer* keyFileKey) const {
    const std::string_view bytes = FBytes;
    const std::string_view headerBytes = bytes.substr(0, FHeader.Size);
    const SecretBuffer composite = CompositeKey(password, keyFileKey);
    SecretBuffer transformed;
    try {
        transformed = TransformKey(composite, FHeader.Kdf);
    } catch (const Botan::Exception& error) {
        // Parameters Botan refuses (a salt too short, a parallelism too high) make no file anyone wrote.
        ThrowDamaged(FName,
                     std::string("the key derivation's parameters are unusable (") + error.what() + ")");
    }
    const MasterKeys keys = DeriveMasterKeys(FHeader.MasterSeed, transformed);

    auto content = std::make_shared<KdbxContent>();
    content->File = FName;
    content->Header = FHeader;
    if (FHeader.Major == 4) {
        // The header's SHA-256 tells a damaged header from a wrong key; its HMAC then checks the key.
        if (bytes.size() - FHeader.Size < 64)
            ThrowDamaged(FName, "the file is truncated after its header");
        if (sodium_memcmp(Sha256({headerBytes}).Data(), bytes.data() + FHeader.Size, 32) != 0)
            ThrowDamaged(FName, "the file is damaged (its header fails its hash check)");
        const SecretBuffer hmac = HmacSha256(BlockHmacKey(keys.Hmac, ~std::uint64_t{0}), {headerBytes});
        if (sodium_memcmp(hmac.Data(), bytes.data() + FHeader.Size + 32, 32) != 0)
            throw WrongKey(FName);
        content->Payload = ReadHmacBlocks(bytes.substr(FHeader.Size + 64), keys.Hmac, FName);
        if (FHeader.PayloadCipher != Cipher::ChaCha20 && content->Payload.Size() % 16 != 0)
            ThrowDamaged(FName, "the file is damaged (its encrypted contents are cut short)");
        DecryptInPlace(FHeader.PayloadCipher, keys.Payload, FHeader.EncryptionIv, content->Payload);
        if (!StripPadding(FHeader.PayloadCipher, content->Payload))
            ThrowDamaged(FName, "the file is damaged (its encrypted contents end wrongly)");
        Decompress(*content);
        InnerHeader inner = ReadInnerHeader(content->Payload.View(), FName);
        content->XmlStart = inner.Size;
        content->StreamId = inner.StreamId;
        content->StreamKey = std::move(inner.StreamKey);
        content->BinarySizes = std::move(inner.BinarySizes);
        return content;
    }

    // 3.1: no HMAC; the first 32 decrypted bytes repeat the header's stream start bytes.
    SecretBuffer decrypted(bytes.substr(FHeader.Size));
    if (FHeader.PayloadCipher != Cipher::ChaCha20 && (decrypted.Size() % 16 != 0 || decrypted.Empty()))
        ThrowDamaged(FName, "the file is truncated (its encrypted contents are cut short)");
    DecryptInPlace(FHeader.PayloadCipher, keys.Payload, FHeader.EncryptionIv, decrypted);
    if (decrypted.Size() < 32 || sodium_memcmp(decrypted.Data(), FHeader.StreamStartBytes.data(), 32) != 0)
        throw WrongKey(FName);
    if (!StripPadding(FHeader.PayloadCipher, decrypted))
        ThrowDamaged(FName, "the file is damaged (its encrypted contents end wrongly)");
    content->Payload = ReadHashedBlocks(decrypted.View().substr(32), FName);
    Decompress(*content);
    content->StreamId = FHeader.StreamId;
    content->StreamKey = SecretBuffer(FHeader.ProtectedStreamKey);
    content->HeaderSha256 = std::string(Sha256({headerBytes}).View());
    return content;
}

SecretBuffer ReadKeyFile(const std::filesystem::path& file) {
    SecretBuffer content(std::string_view{});
    SecretAppender appender{content};
    ReadWhole(file, "a key file", appender);
    return KeyFileKey(content.View(), file.string());
}

} // namespace vm::import::kdbx
