#include "RecordValues.h"

#include "EngineError.h"
#include "Statement.h"

#include <limits>

namespace vm::engine {

namespace {

std::optional<std::string> StoredText(const char* field, const std::optional<std::string>& text,
                                      bool limited) {
    if (!text || text->empty())
        return std::nullopt;
    const long characters = CountCharacters(*text);
    if (characters < 0)
        throw EngineError(ErrorCode::InvalidValue,
                          std::string("Field '") + field + "' is not valid UTF-8 text.");
    if (limited && characters > kTextFieldSize)
        throw EngineError(ErrorCode::InvalidValue, std::string("Field '") + field + "' holds at most " +
                                                       std::to_string(kTextFieldSize) + " characters.");
    return text;
}

} // namespace

long CountCharacters(const std::string& text) {
    long count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return -1;
        }
        if (i + length > text.size())
            return -1;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return -1;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return -1;
        i += length;
        ++count;
    }
    return count;
}

Record StoredForm(const Record& record) {
    if (!record.Code)
        throw EngineError(ErrorCode::InvalidValue, "Field 'Code' must have a value.");
    Record stored;
    stored.Code = record.Code;
    stored.WebSite = StoredText("WebSite", record.WebSite, true);
    stored.UserName = StoredText("UserName", record.UserName, true);
    stored.Password = StoredText("Password", record.Password, true);
    stored.Memo = StoredText("Memo", record.Memo, false);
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
