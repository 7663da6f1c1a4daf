#pragma once
// Comma-separated values as RFC 4180 has them: fields in double quotes may hold commas, quotes
// (doubled) and line breaks; lines end in CRLF or LF. Input is UTF-8, with or without a BOM.

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vm::import {

struct CsvRow {
    std::vector<std::string> Fields;
    std::int64_t Line = 0; // 1-based line on which the row starts
};

class CsvReader {
public:
    // `name` is what error messages call the input (a file's path).
    CsvReader(std::istream& in, std::string name);

    // The next row, std::nullopt at the end of the input. A quote in the middle of an unquoted
    // field, text after a closing quote, a quoted field never closed or text that is not UTF-8 is
    // ErrorCode::TableDamaged naming the line.
    std::optional<CsvRow> Next();

    const std::string& Name() const { return FName; }

private:
    int Get();
    int Peek();
    void EndLine(int c);
    void ReadQuoted(std::string& field);
    [[noreturn]] void Malformed(std::int64_t line, const std::string& what) const;

    std::istream& FIn;
    std::string FName;
    std::int64_t FLine = 1;
    bool FStarted = false;
};

// Writes rows with CRLF line ends, quoting a field only when it holds a comma, a quote or a line
// break.
class CsvWriter {
public:
    explicit CsvWriter(std::ostream& out) : FOut(out) {}
    void WriteRow(const std::vector<std::string_view>& fields);

private:
    std::ostream& FOut;
};

} // namespace vm::import
