#pragma once
// The records of a file being imported, whatever its format: the next record, where it stands in
// the file (for messages), and how far the reading has got (for the progress bar).

#include "ProgressBar.h"

#include "engine/Record.h"
#include "import/ImportText.h"
#include "import/KdbxFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vm::tools {

class ImportSource {
public:
    virtual ~ImportSource() = default;

    // The next record, std::nullopt at the end; a bad record is an EngineError naming it.
    virtual std::optional<engine::Record> Next() = 0;
    // The place of the record Next returned last: a line of a CSV file, a record of a Paradox table.
    virtual std::int64_t Place() const = 0;
    // "line 7" or "record 7".
    virtual std::string PlaceName(std::int64_t place) const = 0;
    // The file as the user named it.
    virtual const std::string& Name() const = 0;
    // "FILE, line 7": where the record Next returned last is.
    std::string Where() const { return Name() + ", " + PlaceName(Place()); }
    virtual ProgressPosition Position() = 0;
    // The fields of the record Next returned last that --truncate cut (their whole text went to the
    // memo).
    virtual const std::vector<std::string>& CutFields() const = 0;
    // Entries of a KeePassXC export's Recycle Bin that Next passed over so far.
    virtual std::int64_t RecycledLeftOut() const { return 0; }
    // How the summary names that bin.
    virtual std::string RecycleBinName() const { return "KeePassXC's Recycle Bin"; }
    // Old versions of entries (a KDBX file's history) that Next passed over so far.
    virtual std::int64_t HistoryLeftOut() const { return 0; }
};

// A CSV file with our own columns or a KeePassXC export. Reads its header row.
std::unique_ptr<ImportSource> OpenCsvSource(const std::filesystem::path& file,
                                            import::ImportOptions options);
// The entries of a decrypted KDBX file; each source reads the shared content from its start.
std::unique_ptr<ImportSource> OpenKdbxSource(std::shared_ptr<const import::kdbx::KdbxContent> content,
                                             import::ImportOptions options);
// A Paradox table with its memo file beside it. Reads and checks its header.
std::unique_ptr<ImportSource> OpenParadoxSource(const std::filesystem::path& file,
                                                import::ImportOptions options);

} // namespace vm::tools
