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

// The size of the three text fields in characters (UTF-8 code points). Each table carries its own: a
// classic table holds 30; a new one the largest size the old engine's text fields could have.
inline constexpr int kClassicTextFieldSize = 30;
inline constexpr int kMaxTextFieldSize = 255;
inline constexpr int kNewTableTextFieldSize = kMaxTextFieldSize;

struct Schema {
    std::vector<FieldInfo> Fields;          // in the table's field order
    std::vector<std::string> IndexFields;   // fields of the active index ("WebSite")
    int TextSize = kClassicTextFieldSize;   // of WebSite, UserName and Password
    const FieldInfo* Find(const std::string& name) const; // case-insensitive; nullptr when absent
};

} // namespace vm::engine
