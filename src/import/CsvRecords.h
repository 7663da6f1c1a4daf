#pragma once
// Password records as CSV rows. Import reads our own columns (header
// "Code,WebSite,UserName,Password,Memo", any order, any letter case) or the export of another
// password manager, known by its header: KeePassXC, Chrome or Chromium, Firefox, Bitwarden. From
// those the Code is left empty for the importer to give the next free one, the entry's name (for
// Firefox the URL's host) becomes the website, its notes the memo, and every other non-empty column
// but the maker's bookkeeping (icons, times, ids, flags) a last line of the memo, "URL: ...".
// KeePassXC's Recycle Bin and Bitwarden's items that are not log-ins are left out and counted.
// Export writes our own.

#include "Csv.h"
#include "ImportText.h"
#include "engine/Record.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vm::import {

enum class CsvLayout { Velmoran, KeePassXC, Chrome, Firefox, Bitwarden };

class CsvRecordReader {
public:
    // Reads the header row: an empty input is ErrorCode::TableDamaged; a header of no known layout
    // is ErrorCode::FieldMissing, listing the headers that are known.
    CsvRecordReader(std::istream& in, std::string name, ImportOptions options = {});

    // The next record, std::nullopt at the end. Blank lines are skipped. A row with another number
    // of fields than the header, or a Code that is not a 32-bit whole number, stops with an error
    // naming the line; so does text over the field size unless the options allow truncating.
    std::optional<engine::Record> Next();

    CsvLayout Layout() const { return FLayout; }
    // The line on which the record Next returned last starts.
    std::int64_t Line() const { return FLine; }
    // The fields of the record Next returned last that were cut to the field size (with Truncate).
    const std::vector<std::string>& CutFields() const { return FCut; }
    // KeePassXC entries in the Recycle Bin that Next passed over so far.
    std::int64_t RecycledLeftOut() const { return FRecycled; }
    // Bitwarden items that are not log-ins (cards, identities, secure notes) that Next passed over.
    std::int64_t NonLoginsLeftOut() const { return FNotLogins; }

private:
    struct Columns {
        int Code = -1; // -1: not in this layout
        int WebSite = -1;
        int UserName = -1;
        int Password = -1;
        int Memo = -1;
    };

    CsvReader FReader;
    ImportOptions FOptions;
    CsvLayout FLayout = CsvLayout::Velmoran;
    Columns FColumns;
    std::size_t FColumnCount = 0;
    std::int64_t FLine = 0;
    std::vector<std::string> FCut;
    // Another manager's export: the columns kept in the memo (with their header names); KeePassXC's
    // group, Bitwarden's item type, Firefox's URL (whose host is the website).
    std::vector<std::pair<int, std::string>> FMemoColumns;
    int FGroup = -1;
    int FType = -1;
    int FUrl = -1;
    std::int64_t FRecycled = 0;
    std::int64_t FNotLogins = 0;
};

class CsvRecordWriter {
public:
    // Writes the header row.
    explicit CsvRecordWriter(std::ostream& out);
    // NULL fields are written empty.
    void Write(const engine::Record& record);

private:
    CsvWriter FWriter;
};

} // namespace vm::import
