#pragma once
// The typed key-value list of KDBX 4 headers (the key derivation's parameters): a version word,
// then items of a type byte, a named key and a value, ended by a zero type byte.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vm::import::kdbx {

enum class VariantType : unsigned char {
    UInt32 = 0x04,
    UInt64 = 0x05,
    Bool = 0x08,
    Int32 = 0x0C,
    Int64 = 0x0D,
    String = 0x18,
    Bytes = 0x42,
};

class VariantDictionary {
public:
    // std::nullopt when the bytes are not a well-formed dictionary of a known version.
    static std::optional<VariantDictionary> Parse(std::string_view bytes);
    std::string Serialize() const;

    // std::nullopt when the key is absent or has another type.
    std::optional<std::uint32_t> UInt32(const std::string& key) const;
    std::optional<std::uint64_t> UInt64(const std::string& key) const;
    std::optional<std::string> Bytes(const std::string& key) const;

    void SetUInt32(const std::string& key, std::uint32_t value);
    void SetUInt64(const std::string& key, std::uint64_t value);
    void SetBytes(const std::string& key, std::string value);

private:
    struct Item {
        VariantType Type;
        std::string Value;
    };
    std::map<std::string, Item> FItems;
};

} // namespace vm::import::kdbx
