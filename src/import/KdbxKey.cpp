#include "KdbxKey.h"

#include "ByteOrder.h"
#include "KdbxError.h"

#include <botan/argon2.h>
#include <botan/block_cipher.h>
#include <botan/hash.h>
#include <sodium.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

namespace vm::import::kdbx {

using engine::SecretBuffer;

namespace {

const std::uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::uint8_t* Bytes(SecretBuffer& buffer) {
    return reinterpret_cast<std::uint8_t*>(buffer.Data());
}

SecretBuffer Hash(const char* algorithm, std::initializer_list<std::string_view> parts) {
    const auto hash = Botan::HashFunction::create_or_throw(algorithm);
    for (std::string_view part : parts)
        hash->update(Bytes(part), part.size());
    SecretBuffer out(hash->output_length());
    hash->final(Bytes(out));
    return out;
}

// The text between <tag ...> and </tag>, and the opening tag itself; std::nullopt when absent.
std::optional<std::pair<std::string_view, std::string_view>> Element(std::string_view xml,
                                                                     std::string_view tag) {
    const std::string open = "<" + std::string(tag);
    std::size_t start = xml.find(open);
    while (start != std::string_view::npos && xml.size() > start + open.size() &&
           std::isalnum(static_cast<unsigned char>(xml[start + open.size()])))
        start = xml.find(open, start + 1);
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::size_t tagEnd = xml.find('>', start);
    const std::size_t close = xml.find("</" + std::string(tag) + ">", start);
    if (tagEnd == std::string_view::npos || close == std::string_view::npos || close < tagEnd)
        return std::nullopt;
    return std::make_pair(xml.substr(tagEnd + 1, close - tagEnd - 1), xml.substr(start, tagEnd + 1 - start));
}

// Decodes hex digits (spaces and line breaks between them allowed) into a SecretBuffer.
std::optional<SecretBuffer> FromHex(std::string_view text, std::size_t size) {
    SecretBuffer out(size);
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(Bytes(out), size, text.data(), text.size(), " \t\r\n", &written, &end) != 0 ||
        written != size || end != text.data() + text.size())
        return std::nullopt;
    return out;
}

std::optional<SecretBuffer> XmlKeyFileKey(std::string_view content, const std::string& file) {
    const auto damaged = [&]() -> SecretBuffer {
        ThrowDamaged(file, "the key file is an XML key file, but a damaged one");
    };
    const auto version = Element(content, "Version");
    const auto data = Element(content, "Data");
    if (!version || !data)
        return damaged();
    if (version->first.substr(0, 2) == "1.") {
        SecretBuffer out(32);
        std::size_t written = 0;
        const char* end = nullptr;
        const std::string_view text = data->first;
        if (sodium_base642bin(Bytes(out), out.Size(), text.data(), text.size(), " \t\r\n", &written, &end,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
            written != 32)
            return damaged();
        return out;
    }
    if (version->first.substr(0, 2) != "2.")
        ThrowUnsupported(file, "the key file's version is not 1.0 or 2.0");
    std::optional<SecretBuffer> key = FromHex(data->first, 32);
    if (!key)
        return damaged();
    // Version 2.0 keeps the first four bytes of the key's SHA-256 beside it, to catch a mistyped copy.
    const std::string_view tag = data->second;
    const std::size_t hashAt = tag.find("Hash=\"");
    if (hashAt != std::string_view::npos) {
        const std::size_t valueAt = hashAt + 6;
        const std::size_t valueEnd = tag.find('"', valueAt);
        const std::optional<SecretBuffer> expected = FromHex(tag.substr(valueAt, valueEnd - valueAt), 4);
        const SecretBuffer actual = Hash("SHA-256", {key->View()});
        if (!expected || sodium_memcmp(expected->Data(), actual.Data(), 4) != 0)
            ThrowDamaged(file, "the key file's check hash does not match its key; the key file is damaged");
    }
    return key;
}

} // namespace

SecretBuffer KeyFileKey(std::string_view content, const std::string& file) {
    const std::size_t start = content.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (start != std::string_view::npos && content.substr(start, 1) == "<" &&
        content.find("<KeyFile") != std::string_view::npos)
        return *XmlKeyFileKey(content, file);
    if (content.size() == 32)
        return SecretBuffer(content);
    if (content.size() == 64)
        if (std::optional<SecretBuffer> key = FromHex(content, 32))
            return std::move(*key);
    return Hash("SHA-256", {content});
}

SecretBuffer CompositeKey(const SecretBuffer* password, const SecretBuffer* keyFileKey) {
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    if (password) {
        const SecretBuffer passwordHash = Hash("SHA-256", {password->View()});
        hash->update(Bytes(passwordHash.View()), passwordHash.Size());
    }
    if (keyFileKey)
        hash->update(Bytes(keyFileKey->View()), keyFileKey->Size());
    SecretBuffer out(32);
    hash->final(Bytes(out));
    return out;
}

SecretBuffer TransformKey(const SecretBuffer& composite, const KdfParameters& kdf) {
    SecretBuffer out(32);
    if (kdf.Kind == KdfKind::AesKdf) {
        const auto aes = Botan::BlockCipher::create_or_throw("AES-256");
        aes->set_key(Bytes(kdf.Seed), kdf.Seed.size());
        std::memcpy(out.Data(), composite.Data(), 32);
        for (std::uint64_t round = 0; round < kdf.Rounds; ++round)
            aes->encrypt_n(Bytes(out), Bytes(out), 2);
        return Hash("SHA-256", {out.View()});
    }
    try {
        Botan::argon2(Bytes(out), out.Size(), composite.Data(), composite.Size(), Bytes(kdf.Seed),
                      kdf.Seed.size(), Bytes(kdf.SecretKey), kdf.SecretKey.size(), Bytes(kdf.AssociatedData),
                      kdf.AssociatedData.size(), kdf.Kind == KdfKind::Argon2d ? 0 : 2, kdf.Parallelism,
                      static_cast<std::size_t>(kdf.MemoryBytes / 1024),
                      static_cast<std::size_t>(kdf.Iterations));
    } catch (const std::bad_alloc&) {
        throw engine::EngineError(engine::ErrorCode::Storage,
                                  "Argon2 could not get the " + std::to_string(kdf.MemoryBytes >> 20) +
                                      " MiB of memory the file's key derivation needs");
    }
    return out;
}

MasterKeys DeriveMasterKeys(std::string_view masterSeed, const SecretBuffer& transformed) {
    return {Hash("SHA-256", {masterSeed, transformed.View()}),
            Hash("SHA-512", {masterSeed, transformed.View(), std::string_view("\x01", 1)})};
}

SecretBuffer BlockHmacKey(const SecretBuffer& base, std::uint64_t index) {
    std::string indexBytes;
    PutLittleEndian(indexBytes, index, 8);
    return Hash("SHA-512", {indexBytes, base.View()});
}

} // namespace vm::import::kdbx
