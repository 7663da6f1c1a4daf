#include "KdbxPayload.h"

#include "ByteOrder.h"
#include "KdbxError.h"
#include "KdbxKey.h"

#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/mac.h>
#include <botan/stream_cipher.h>
#include <sodium.h>

#include <limits>

namespace vm::import::kdbx {

using engine::SecretBuffer;

namespace {

constexpr std::size_t kCbcBlock = 16;
// What the writer puts in one HMAC block.
constexpr std::size_t kWriteBlockSize = 1 << 20;

const std::uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::uint8_t* Bytes(SecretBuffer& buffer) {
    return reinterpret_cast<std::uint8_t*>(buffer.Data());
}

const unsigned char* At(std::string_view bytes, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + at;
}

void RunCipher(Cipher cipher, const SecretBuffer& key, std::string_view iv, SecretBuffer& data,
               bool encrypt) {
    if (cipher == Cipher::ChaCha20) {
        const auto stream = Botan::StreamCipher::create_or_throw("ChaCha(20)");
        stream->set_key(Bytes(key.View()), key.Size());
        stream->set_iv(Bytes(iv), iv.size());
        stream->cipher1(Bytes(data), data.Size());
        return;
    }
    const auto mode = Botan::Cipher_Mode::create_or_throw(cipher == Cipher::Aes256 ? "AES-256/CBC/NoPadding"
                                                                                   : "Twofish/CBC/NoPadding",
                                                          encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
    mode->set_key(Bytes(key.View()), key.Size());
    mode->start(Bytes(iv), iv.size());
    // CBC's process takes whole blocks in place; the caller's sizes are whole blocks.
    mode->process(Bytes(data), data.Size());
}

} // namespace

void DecryptInPlace(Cipher cipher, const SecretBuffer& key, std::string_view iv, SecretBuffer& data) {
    RunCipher(cipher, key, iv, data, false);
}

void EncryptInPlace(Cipher cipher, const SecretBuffer& key, std::string_view iv, SecretBuffer& data) {
    RunCipher(cipher, key, iv, data, true);
}

bool StripPadding(Cipher cipher, SecretBuffer& data) {
    if (cipher == Cipher::ChaCha20)
        return true;
    if (data.Size() < kCbcBlock || data.Size() % kCbcBlock != 0)
        return false;
    const auto pad = static_cast<unsigned char>(data.View().back());
    if (pad == 0 || pad > kCbcBlock)
        return false;
    for (std::size_t i = data.Size() - pad; i < data.Size(); ++i)
        if (static_cast<unsigned char>(data.Data()[i]) != pad)
            return false;
    data.Resize(data.Size() - pad);
    return true;
}

void AddPadding(Cipher cipher, SecretBuffer& data) {
    if (cipher == Cipher::ChaCha20)
        return;
    const std::size_t pad = kCbcBlock - data.Size() % kCbcBlock;
    for (std::size_t i = 0; i < pad; ++i)
        data.Append(static_cast<char>(pad));
}

SecretBuffer HmacSha256(const SecretBuffer& key, std::initializer_list<std::string_view> parts) {
    const auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
    mac->set_key(Bytes(key.View()), key.Size());
    for (std::string_view part : parts)
        mac->update(Bytes(part), part.size());
    SecretBuffer out(32);
    mac->final(Bytes(out));
    return out;
}

SecretBuffer ReadHmacBlocks(std::string_view stream, const SecretBuffer& hmacBase, const std::string& file) {
    SecretBuffer joined(std::string_view{});
    std::size_t at = 0;
    for (std::uint64_t index = 0;; ++index) {
        if (stream.size() - at < 36)
            ThrowDamaged(file, "the file is truncated (its last block is missing)");
        const std::string_view hmac = stream.substr(at, 32);
        const std::string_view sizeBytes = stream.substr(at + 32, 4);
        const std::uint32_t size = LittleEndian32(At(sizeBytes, 0));
        at += 36;
        if (stream.size() - at < size)
            ThrowDamaged(file, "the file is truncated (block " + std::to_string(index) + " ends early)");
        const std::string_view data = stream.substr(at, size);
        at += size;
        std::string indexBytes;
        PutLittleEndian(indexBytes, index, 8);
        const SecretBuffer expected =
            HmacSha256(BlockHmacKey(hmacBase, index), {indexBytes, sizeBytes, data});
        if (sodium_memcmp(expected.Data(), hmac.data(), 32) != 0)
            ThrowDamaged(file,
                         "the file is damaged (block " + std::to_string(index) + " fails its HMAC check)");
        if (size == 0)
            return joined;
        joined.Append(data);
    }
}

std::string WriteHmacBlocks(std::string_view payload, const SecretBuffer& hmacBase) {
    std::string out;
    std::uint64_t index = 0;
    for (std::size_t at = 0;; ++index) {
        const std::string_view data = payload.substr(at, kWriteBlockSize);
        at += data.size();
        std::string indexBytes;
        std::string sizeBytes;
        PutLittleEndian(indexBytes, index, 8);
        PutLittleEndian(sizeBytes, data.size(), 4);
        out += HmacSha256(BlockHmacKey(hmacBase, index), {indexBytes, sizeBytes, data}).View();
        out += sizeBytes;
        out += data;
        if (data.empty())
            return out;
    }
}

SecretBuffer ReadHashedBlocks(std::string_view stream, const std::string& file) {
    SecretBuffer joined(std::string_view{});
    const auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
    std::size_t at = 0;
    for (std::uint32_t index = 0;; ++index) {
        if (stream.size() - at < 40)
            ThrowDamaged(file, "the file is truncated (its last block is missing)");
        const std::uint32_t stated = LittleEndian32(At(stream, at));
        const std::string_view hash = stream.substr(at + 4, 32);
        const std::uint32_t size = LittleEndian32(At(stream, at + 36));
        at += 40;
        if (stated != index || stream.size() - at < size)
            ThrowDamaged(file, "the file is damaged (block " + std::to_string(index) + " is out of place)");
        const std::string_view data = stream.substr(at, size);
        at += size;
        if (size == 0) {
            if (hash.find_first_not_of('\0') != std::string_view::npos)
                ThrowDamaged(file, "the file is damaged (its last block is malformed)");
            return joined;
        }
        std::uint8_t actual[32];
        sha256->update(Bytes(data), data.size());
        sha256->final(actual);
        const bool same = sodium_memcmp(actual, hash.data(), 32) == 0;
        sodium_memzero(actual, sizeof actual);
        if (!same)
            ThrowDamaged(file,
                         "the file is damaged (block " + std::to_string(index) + " fails its hash check)");
        joined.Append(data);
    }
}

} // namespace vm::import::kdbx
