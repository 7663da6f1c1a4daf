#include "Csv.h"

#include "engine/Utf8.h"
#include "engine/EngineError.h"

namespace vm::import {

using namespace vm::engine;

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool NeedsQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

CsvReader::CsvReader(std::istream& in, std::string name) : FIn(in), FName(std::move(name)) {}

int CsvReader::Get() {
    return FIn.rdbuf()->sbumpc();
}

int CsvReader::Peek() {
    return FIn.rdbuf()->sgetc();
}

// Counts a line break whose first character `c` was just read: CRLF, LF or a lone CR.
void CsvReader::EndLine(int c) {
    if (c == '\r' && Peek() == '\n')
        Get();
    ++FLine;
}

void CsvReader::Malformed(std::int64_t line, const std::string& what) const {
    throw EngineError(ErrorCode::TableDamaged, FName + ", line " + std::to_string(line) + ": " + what);
}

void CsvReader::ReadQuoted(std::string& field) {
    const std::int64_t opened = FLine;
    for (;;) {
        const int c = Get();
        if (c == kEnd)
            Malformed(opened, "a quoted field is never closed");
        if (c == '"') {
            if (Peek() != '"')
                return;
            Get();
            field.push_back('"');
        } else {
            field.push_back(static_cast<char>(c));
            if (c == '\n' || (c == '\r' && Peek() != '\n'))
                ++FLine;
        }
    }
}

std::optional<CsvRow> CsvReader::Next() {
    // Bytes of a would-be byte order mark that turned out to be text of the first field.
    std::string firstBytes;
    if (!FStarted) {
        FStarted = true;
        const int first = Peek();
        if (first == 0xFF || first == 0xFE)
            Malformed(1, "the text is UTF-16; save the file as UTF-8");
        for (const int bomByte : {0xEF, 0xBB, 0xBF}) {
            if (Peek() != bomByte)
                break;
            firstBytes.push_back(static_cast<char>(Get()));
        }
        if (firstBytes.size() == 3)
            firstBytes.clear();
    }
    if (firstBytes.empty() && Peek() == kEnd)
        return std::nullopt;

    CsvRow row;
    row.Line = FLine;
    row.Fields.emplace_back(firstBytes);
    bool fieldStarted = !firstBytes.empty(); // a character or a quote of the current field has been read
    for (;;) {
        std::string& field = row.Fields.back();
        const int c = Get();
        if (c == kEnd)
            break;
        if (c == ',') {
            row.Fields.emplace_back();
            fieldStarted = false;
        } else if (c == '\r' || c == '\n') {
            EndLine(c);
            break;
        } else if (c == '"') {
            if (fieldStarted)
                Malformed(
                    FLine,
                    "a quote inside a field that does not start with one (double it and quote the field)");
            ReadQuoted(field);
            fieldStarted = true;
            const int after = Peek();
            if (after != ',' && after != '\r' && after != '\n' && after != kEnd)
                Malformed(FLine, "text after the closing quote of a field");
        } else {
            field.push_back(static_cast<char>(c));
            fieldStarted = true;
        }
    }
    for (const std::string& field : row.Fields)
        if (!IsValidUtf8(field))
            Malformed(row.Line, "the text is not UTF-8");
    return row;
}

void CsvWriter::WriteRow(const std::vector<std::string_view>& fields) {
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first)
            FOut.put(',');
        first = false;
        if (!NeedsQuotes(field)) {
            FOut.write(field.data(), static_cast<std::streamsize>(field.size()));
            continue;
        }
        FOut.put('"');
        for (const char c : field) {
            if (c == '"')
                FOut.put('"');
            FOut.put(c);
        }
        FOut.put('"');
    }
    FOut.write("\r\n", 2);
}

} // namespace vm::import
