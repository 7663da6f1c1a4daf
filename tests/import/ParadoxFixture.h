#pragma once
// Paradox tables for the reader's tests, written with pxlib (used by the tests only: the program
// never links it). Text values are given in UTF-8 and stored in code page 1252.

#include "engine/Record.h"

#include <QByteArray>
#include <QString>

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

// A record as a row of the table.
Row ToRow(const vm::engine::Record& record);

// The old table's records: the letters of code page 1252 above 0x7F, the extreme Codes a Paradox
// long integer holds, blank fields, and memos stored in each way (inside the record, in a block
// shared by small memos, in a block of their own, across two blocks).
std::vector<vm::engine::Record> OldTableRecords();

// Where things are in the tables pxlib writes for PasswordTableFields(1).
namespace layout {
constexpr qsizetype kHeaderSize = 0x800;
constexpr qsizetype kRecordSize = 105;
constexpr qsizetype kMemoPointerInRecord = 4 + 30 + 30 + 30 + 1;
constexpr qsizetype kFirstFieldType = 0x78;
constexpr qsizetype RecordAt(int indexInFirstBlock) {
    return kHeaderSize + 6 + indexInFirstBlock * kRecordSize;
}
} // namespace layout

// Little-endian numbers in a fixture's bytes.
void PutLe16(QByteArray& bytes, qsizetype at, quint16 value);
void PutLe32(QByteArray& bytes, qsizetype at, quint32 value);
quint32 LittleEndian32(const QByteArray& bytes, qsizetype at);

// A fixture file's bytes; the test stops when it cannot be read or written.
QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

} // namespace fixture
