#pragma once
// The password table's five fields, once: their names, kinds, sizes and which one is required. The
// schema check, the record checks, the data-access fields and the imports all read this table.

#include "Record.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vm::engine {

enum class FieldId { Code, WebSite, UserName, Password, Memo };

struct FieldSpec {
    FieldId Id;
    const char* Name;
    FieldType Type;
    int Size; // characters for String in a classic table (the table may declare more), 1 for Memo, 0 for Integer
    bool Required;
};

// In the table's field order, which is also the column order of every statement reading a record.
inline constexpr std::array<FieldSpec, 5> kFields = {{
    {FieldId::Code, "Code", FieldType::Integer, 0, true},
    {FieldId::WebSite, "WebSite", FieldType::String, kClassicTextFieldSize, false},
    {FieldId::UserName, "UserName", FieldType::String, kClassicTextFieldSize, false},
    {FieldId::Password, "Password", FieldType::String, kClassicTextFieldSize, false},
    {FieldId::Memo, "Memo", FieldType::Memo, 1, false},
}};

inline constexpr const FieldSpec& Field(FieldId id) {
    return kFields[static_cast<std::size_t>(id)];
}

// Field names compare without regard to letter case, as the old engine's did.
bool SameFieldName(std::string_view a, std::string_view b);
// The field of that name; nullptr for a name the table does not have.
const FieldSpec* FindField(std::string_view name);

// The value of a text field (WebSite, UserName, Password, Memo); nullptr for Code.
template <typename R> auto* TextOf(R& record, FieldId id) {
    switch (id) {
    case FieldId::WebSite: return &record.WebSite;
    case FieldId::UserName: return &record.UserName;
    case FieldId::Password: return &record.Password;
    case FieldId::Memo: return &record.Memo;
    case FieldId::Code: break;
    }
    return static_cast<decltype(&record.Memo)>(nullptr);
}

} // namespace vm::engine
