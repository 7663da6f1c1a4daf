#pragma once
// Stores the records of an import file in the table, all or nothing, in one transaction. Records
// without a Code are numbered after the table's highest Code once every other record is in.

#include "ImportSource.h"

#include "engine/Table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vm::tools {

struct ImportSettings {
    // Leave out a record whose Code the table or an earlier record of the file already has,
    // instead of stopping the import; and a record without a Code (a KeePassXC entry) whose
    // website, user name and password a record in the table or earlier in the file already has.
    bool SkipDuplicates = false;
    std::string ProgressLabel;
};

struct ImportSummary {
    std::int64_t Stored = 0;
    std::int64_t Skipped = 0;  // duplicates left out
    std::int64_t SkippedSame = 0; // records without a Code equal to one in the table (--skip-duplicates)
    std::int64_t Recycled = 0; // KeePassXC entries in the Recycle Bin, left out
    std::int64_t NonLogins = 0; // Bitwarden items that are not log-ins, left out
    std::string RecycleBin;    // how the source names that bin
    std::int64_t History = 0;  // old versions of entries (KDBX history), left out
    std::int64_t Numbered = 0; // records that came without a Code
    std::int32_t FirstNumber = 0;
    // "FILE, line 7 (Code 12): Password" for every stored record whose text --truncate cut.
    std::vector<std::string> Cut;
};

// Opens the file again from its start: numbering records without a Code takes a second reading.
using ImportSourceOpener = std::function<std::unique_ptr<ImportSource>()>;

// Any bad record stops the import with an EngineError naming it, and the table is left as it was.
ImportSummary ImportRecords(engine::Table& table, std::unique_ptr<ImportSource> source,
                            const ImportSourceOpener& reopen, const ImportSettings& settings);

} // namespace vm::tools
