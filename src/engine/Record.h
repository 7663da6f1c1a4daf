#pragma once
// The password record as the engine stores it: an absent value is NULL, text is UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm::engine {

struct Record {
    std::optional<std::int32_t> Code;
    std::optional<std::string> WebSite;
    std::optional<std::string> UserName;
    std::optional<std::string> Password;
    std::optional<std::string> Memo;

    bool operator==(const Record&) const = default;
};

enum class FieldType { Integer, String, Memo };

struct FieldInfo {
    std::string Name;
    FieldType Type;
    int Size; // characters for String, 1 for Memo (the declared size), 0 for Integer
    bool Required;
};

struct Schema {
    std::vector<FieldInfo> Fields;          // in the table's field order
    std::vector<std::string> IndexFields;   // fields of the active index ("WebSite")
    const FieldInfo* Find(const std::string& name) const; // case-insensitive; nullptr when absent
};

// The table's text field size in characters (UTF-8 code points).
inline constexpr int kTextFieldSize = 30;

} // namespace vm::engine
