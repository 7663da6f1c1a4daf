#include "VariantDictionary.h"

#include "ByteOrder.h"

namespace vm::import::kdbx {

namespace {

constexpr std::uint16_t kVersion = 0x0100;
// Readers accept any minor version of their major one.
constexpr std::uint16_t kMajorMask = 0xFF00;

const unsigned char* At(std::string_view text, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(text.data()) + at;
}

} // namespace

std::optional<VariantDictionary> VariantDictionary::Parse(std::string_view bytes) {
    if (bytes.size() < 2 || (LittleEndian16(At(bytes, 0)) & kMajorMask) != (kVersion & kMajorMask))
        return std::nullopt;
    VariantDictionary dictionary;
    std::size_t at = 2;
    for (;;) {
        if (at >= bytes.size())
            return std::nullopt;
        const auto type = static_cast<unsigned char>(bytes[at++]);
        if (type == 0)
            return dictionary;
        if (bytes.size() - at < 4)
            return std::nullopt;
        const std::uint32_t keySize = LittleEndian32(At(bytes, at));
        at += 4;
        if (bytes.size() - at < std::size_t{keySize} + 4)
            return std::nullopt;
        std::string key(bytes.substr(at, keySize));
        at += keySize;
        const std::uint32_t valueSize = LittleEndian32(At(bytes, at));
        at += 4;
        if (bytes.size() - at < valueSize)
            return std::nullopt;
        dictionary.FItems[std::move(key)] = {static_cast<VariantType>(type),
                                             std::string(bytes.substr(at, valueSize))};
        at += valueSize;
    }
}

std::string VariantDictionary::Serialize() const {
    std::string out;
    PutLittleEndian(out, kVersion, 2);
    for (const auto& [key, item] : FItems) {
        out += static_cast<char>(item.Type);
        PutLittleEndian(out, key.size(), 4);
        out += key;
        PutLittleEndian(out, item.Value.size(), 4);
        out += item.Value;
    }
    out += '\0';
    return out;
}

std::optional<std::uint32_t> VariantDictionary::UInt32(const std::string& key) const {
    const auto it = FItems.find(key);
    if (it == FItems.end() || it->second.Type != VariantType::UInt32 || it->second.Value.size() != 4)
        return std::nullopt;
    return LittleEndian32(At(it->second.Value, 0));
}

std::optional<std::uint64_t> VariantDictionary::UInt64(const std::string& key) const {
    const auto it = FItems.find(key);
    if (it == FItems.end() || it->second.Type != VariantType::UInt64 || it->second.Value.size() != 8)
        return std::nullopt;
    return LittleEndian64(At(it->second.Value, 0));
}

std::optional<std::string> VariantDictionary::Bytes(const std::string& key) const {
    const auto it = FItems.find(key);
    if (it == FItems.end() || it->second.Type != VariantType::Bytes)
        return std::nullopt;
    return it->second.Value;
}

void VariantDictionary::SetUInt32(const std::string& key, std::uint32_t value) {
    std::string bytes;
    PutLittleEndian(bytes, value, 4);
    FItems[key] = {VariantType::UInt32, std::move(bytes)};
}

void VariantDictionary::SetUInt64(const std::string& key, std::uint64_t value) {
    std::string bytes;
    PutLittleEndian(bytes, value, 8);
    FItems[key] = {VariantType::UInt64, std::move(bytes)};
}

void VariantDictionary::SetBytes(const std::string& key, std::string value) {
    FItems[key] = {VariantType::Bytes, std::move(value)};
}

} // namespace vm::import::kdbx
