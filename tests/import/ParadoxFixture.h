#pragma once
// Paradox tables for the reader's tests, written with pxlib (used by the tests only: the program
// never links it). Text values are given in UTF-8 and stored in code page 1252.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace fixture {

struct Field {
    std::string Name;
    int Type; // pxlib's pxf... type code
    int Size; // bytes in the record; a memo's size includes its 10-byte pointer
};

// Blank, an integer, a floating-point number or text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

// Code, WebSite, UserName, Password, Memo as the old program's table had them; `memoPart` is the
// memo's in-record part in bytes.
std::vector<Field> PasswordTableFields(int memoPart = 1);

// Writes `dbFile` and, when there is a memo field, `mbFile`. Throws std::runtime_error when pxlib
// reports a failure.
void WriteTable(const std::string& dbFile, const std::string& mbFile, const std::vector<Field>& fields,
                const std::vector<Row>& rows);

// UTF-8 to code page 1252 through iconv; throws for text that has no 1252 form.
std::string ToCp1252(const std::string& utf8);

} // namespace fixture
