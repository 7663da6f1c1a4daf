#pragma once
// The records of a file being imported, whatever its format: the next record, where it stands in
// the file (for messages), and how far the reading has got (for the progress bar).

#include "ProgressBar.h"

#include "engine/Record.h"
#include "engine/SecretBuffer.h"
#include "import/ImportText.h"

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
    // Items of a Bitwarden export that are not log-ins, which Next passed over so far.
    virtual std::int64_t NonLoginsLeftOut() const { return 0; }
    // How the summary names that bin.
    virtual std::string RecycleBinName() const { return "KeePassXC's Recycle Bin"; }
    // Old versions of entries (a KDBX file's history) that Next passed over so far.
    virtual std::int64_t HistoryLeftOut() const { return 0; }
};

// The whole of an input that can be read only once, kept in locked memory (never on disk) so that
// it can be read again from its start, as numbering records takes.
struct StreamedInput {
    std::string Name;
    engine::SecretBuffer Bytes;
};

// True for "-" (standard input) and for a FIFO or pipe, such as the /dev/fd/63 of the shell's
// <(...): they are read once, as they come, by ReadStreamedInput.
bool IsStreamedInput(const std::filesystem::path& file);
// Reads such an input to its end; ErrorCode::TableMissing when it cannot be opened or read.
std::shared_ptr<const StreamedInput> ReadStreamedInput(const std::filesystem::path& file);

// A CSV file with our own columns or another password manager's export. Reads its header row.
std::unique_ptr<ImportSource> OpenCsvSource(const std::filesystem::path& file,
                                            import::ImportOptions options);
std::unique_ptr<ImportSource> OpenCsvSource(std::shared_ptr<const StreamedInput> input,
                                            import::ImportOptions options);
// A Paradox table with its memo file beside it. Reads and checks its header.
std::unique_ptr<ImportSource> OpenParadoxSource(const std::filesystem::path& file,
                                                import::ImportOptions options);

} // namespace vm::tools
