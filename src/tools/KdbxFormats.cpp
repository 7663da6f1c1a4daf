// The KDBX import and export, as velmoran-db-kdbx carries them.

#include "KdbxFormats.h"

#include "PasswordInput.h"
#include "ProgressBar.h"
#include "TavikTable.h"

#include "engine/EngineError.h"
#include "import/KdbxEntries.h"
#include "import/KdbxFile.h"
#include "import/KdbxWriter.h"

namespace vm::tools {

namespace {

// Adapts a KdbxEntryReader to the ImportSource interface that ImportRecords drives: each member
// forwards to the reader, and a place is an entry number.
class KdbxSource final : public ImportSource {
public:
    // FName is declared before FReader, so it is initialized first and copies the file name before
    // the content pointer is moved into the reader.
    KdbxSource(std::shared_ptr<const import::kdbx::KdbxContent> content, import::ImportOptions options)
        : FName(content->File), FReader(std::move(content), options) {}

    std::optional<engine::Record> Next() override { return FReader.Next(); }
    std::int64_t Place() const override { return FReader.EntryNumber(); }
    std::string PlaceName(std::int64_t place) const override { return "entry " + std::to_string(place); }
    const std::string& Name() const override { return FName; }
    const std::vector<std::string>& CutFields() const override { return FReader.CutFields(); }
    std::int64_t RecycledLeftOut() const override { return FReader.RecycledLeftOut(); }
    std::string RecycleBinName() const override { return "the file's recycle bin"; }
    std::int64_t HistoryLeftOut() const override { return FReader.HistoryLeftOut(); }
    // Progress is the reader's byte offset against the file's size.
    ProgressPosition Position() override { return {FReader.Offset(), FReader.Size()}; }

private:
    std::string FName;
    import::kdbx::KdbxEntryReader FReader;
};

} // namespace

void ImportKdbx(const std::filesystem::path& path, const std::optional<std::string>& keyFile,
                import::ImportOptions readOptions, ImportSettings settings, const ImportReport& report) {
    // The locked file is read and checked first, then the key file, so a bad header or key file
    // fails before any password is asked.
    const import::kdbx::LockedKdbx locked = import::kdbx::LockedKdbx::Read(path);
    std::optional<engine::SecretBuffer> keyFileKey;
    if (keyFile)
        keyFileKey = import::kdbx::ReadKeyFile(*keyFile);
    const auto table = OpenTavikTable();
    // Entries are read against the text field size of the table they go into.
    readOptions.TextSize = table->TextFieldSize();
    const std::optional<engine::SecretBuffer> password = AskFilePassword(path);
    if (!password)
        throw engine::EngineError(engine::ErrorCode::PasswordCancelled,
                                  path.string() + ": no password was given");
    // With a key file, an empty password means the file has none.
    const engine::SecretBuffer* passwordPart = password->Empty() && keyFileKey ? nullptr : &*password;
    const std::shared_ptr<const import::kdbx::KdbxContent> content =
        locked.Unlock(passwordPart, keyFileKey ? &*keyFileKey : nullptr);
    // Each call makes a fresh source over the same decrypted content, so ImportRecords can read
    // the entries again without unlocking the file twice.
    const ImportSourceOpener open = [&]() -> std::unique_ptr<ImportSource> {
        return std::make_unique<KdbxSource>(content, readOptions);
    };
    settings.ProgressLabel = "Importing " + path.filename().string();
    const ImportSummary summary = ImportRecords(*table, open(), open, settings);
    report(summary, path.string(), *table);
}

std::int64_t WriteKdbx(engine::Table& table, std::ostream& out, const std::filesystem::path& target,
                       const KdbxExportChoice& choice) {
    import::kdbx::KdbxWriteOptions options =
        choice.CheapestKdf ? import::kdbx::KdbxWriteOptions::CheapestForTests() : import::kdbx::KdbxWriteOptions{};
    options.Compress = choice.Compress;
    const engine::SecretBuffer password = AskNewFilePassword(target);
    const std::int64_t total = table.RecordCount();
    std::int64_t written = 0;
    // The bar reads written and total through references, so each Tick shows the count the scan
    // has reached.
    ProgressBar bar = ProgressBar::OnStandardError("Exporting " + target.filename().string(), [&] {
        return ProgressPosition{static_cast<std::uint64_t>(written), static_cast<std::uint64_t>(total)};
    });
    import::kdbx::KdbxWriter writer(options);
    table.Scan([&](const engine::Record& record) {
        writer.Add(record);
        ++written;
        bar.Tick();
        // Returning true keeps the scan going over every record.
        return true;
    });
    bar.Finish();
    // The whole file is built in memory and encrypted under the new password, then written to out
    // in one call.
    const std::string file = writer.Finish(password);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return written;
}

// In velmoran-db-kdbx there is no other program to hand over to, so this returns at once.
void HandKdbxCommandOver(char**) {}

} // namespace vm::tools
