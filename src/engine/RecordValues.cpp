#include "RecordValues.h"

#include "EngineError.h"
#include "Fields.h"
#include "Statement.h"
#include "Utf8.h"

#include <limits>

namespace vm::engine {

namespace {

std::optional<std::string> StoredText(const char* field, const std::optional<std::string>& text,
                                      std::optional<int> limit) {
    if (!text || text->empty())
        return std::nullopt;
    const std::optional<std::size_t> characters = ValidCodePointCount(*text);
    if (!characters)
        throw EngineError(ErrorCode::InvalidValue,
                          std::string("Field '") + field + "' is not valid UTF-8 text.");
    // A NUL would end the text early for most programs that read it back (an export's reader, a
    // clipboard, the window's C strings), so part of a password would be lost unseen.
    if (text->find('\0') != std::string::npos)
        throw EngineError(ErrorCode::InvalidValue,
                          std::string("Field '") + field + "' holds a NUL character (a zero byte), which no field may hold.");
    if (limit && *characters > static_cast<std::size_t>(*limit))
        throw EngineError(ErrorCode::InvalidValue, std::string("Field '") + field + "' holds at most " +
                                                       std::to_string(*limit) + " characters.");
    return text;
}

} // namespace

Record StoredForm(const Record& record, int textSize) {
    if (!record.Code)
        throw EngineError(ErrorCode::InvalidValue,
                          std::string("Field '") + Field(FieldId::Code).Name + "' must have a value.");
    Record stored;
    stored.Code = record.Code;
    for (const FieldSpec& field : kFields)
        if (const auto* text = TextOf(record, field.Id))
            *TextOf(stored, field.Id) = StoredText(
                field.Name, *text, field.Type == FieldType::String ? std::optional<int>(textSize) : std::nullopt);
    return stored;
}

void BindRecord(StatementUse& use, const Record& record) {
    use.Bind(1, static_cast<std::int64_t>(*record.Code))
        .Bind(2, record.WebSite)
        .Bind(3, record.UserName)
        .Bind(4, record.Password)
        .Bind(5, record.Memo);
}

Record ReadRecord(const StatementUse& use, const std::filesystem::path& table) {
    const std::int64_t code = use.Integer(0);
    if (code < std::numeric_limits<std::int32_t>::min() || code > std::numeric_limits<std::int32_t>::max())
        throw EngineError(ErrorCode::TableDamaged,
                          "The table " + table.string() +
                              " holds a Code outside 32 bits: " + std::to_string(code) + ".");
    Record record;
    record.Code = static_cast<std::int32_t>(code);
    record.WebSite = use.Text(1);
    record.UserName = use.Text(2);
    record.Password = use.Text(3);
    record.Memo = use.Text(4);
    return record;
}

} // namespace vm::engine
