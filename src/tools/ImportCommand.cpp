// velmoran-db import: brings the records of an old Paradox table, a CSV file or a KeePass database
// (KDBX) into the table, all or nothing.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "ImportSource.h"
#include "KdbxFormats.h"
#include "PasswordInput.h"
#include "RecordImport.h"
#include "TavikTable.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace vm::tools {

namespace {

std::string Plural(std::int64_t count, const char* thing, const char* things = nullptr) {
    return std::to_string(count) + " " + (count == 1 ? std::string(thing) : things ? std::string(things) : std::string(thing) + "s");
}

std::string AsSentence(std::string text) {
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

bool LooksLikeCsv(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".csv" || extension == ".txt";
}

void PrintSummary(const ImportSummary& summary, const std::string& file, const engine::Table& table) {
    std::cout << "Imported " << Plural(summary.Stored, "record") << " from " << file << " into "
              << table.Path().string() << ".\n";
    if (summary.Numbered == 1)
        std::cout << "1 record had no Code and was numbered " << summary.FirstNumber << ".\n";
    else if (summary.Numbered > 1)
        std::cout << summary.Numbered << " records had no Code and were numbered " << summary.FirstNumber
                  << " to " << summary.FirstNumber + (summary.Numbered - 1) << ".\n";
    if (summary.Skipped > 0)
        std::cout << "Skipped " << Plural(summary.Skipped, "record") << " whose Code was already taken.\n";
    if (summary.SkippedSame > 0)
        std::cout << "Skipped " << Plural(summary.SkippedSame, "record")
                  << " whose website, user name and password the table already had.\n";
    if (summary.Recycled > 0)
        std::cout << "Left out " << Plural(summary.Recycled, "entry", "entries") << " of "
                  << summary.RecycleBin << ".\n";
    if (summary.NonLogins > 0)
        std::cout << "Left out " << Plural(summary.NonLogins, "Bitwarden item")
                  << (summary.NonLogins == 1 ? " that is not a log-in" : " that are not log-ins")
                  << " (cards, identities, secure notes).\n";
    if (summary.History > 0)
        std::cout << "Left out " << Plural(summary.History, "old version") << " of entries (history is not "
                  << "imported).\n";
    if (!summary.Cut.empty()) {
        std::cout << "Cut to " << table.TextFieldSize() << " characters in " << Plural(static_cast<std::int64_t>(summary.Cut.size()), "record")
                  << "; the whole text is kept as the last line of each one's memo:\n";
        for (const std::string& line : summary.Cut)
            std::cout << "  " << line << "\n";
    }
}

} // namespace

void PrintImportHelp() {
    std::cout << "Usage: velmoran-db import [--csv | --kdbx [--key-file KEY]] [--skip-duplicates] "
                 "[--truncate] FILE\n\n"
                 "Adds the records of FILE to the table of the alias Tavik (asking its password as\n"
                 "'passwd' does). FILE is an old Paradox table (Tavik.DB, with its memo file Tavik.MB\n"
                 "beside it), or with --csv a CSV file in UTF-8: either with the header\n"
                 "Code,WebSite,UserName,Password,Memo (as 'export' writes it) or the export of\n"
                 "KeePassXC, Chrome or Chromium, Firefox or Bitwarden, known by its header: the entry's\n"
                 "name (for Firefox the URL's host) becomes the website, its notes the memo, and every\n"
                 "other non-empty column a line at the end of the memo.\n"
                 "With --csv, FILE may be '-' (standard input) or a pipe such as <(command); the\n"
                 "table's password is then asked on the terminal when standard input carries the file.\n\n"
                 "With --kdbx FILE is a KeePass database (KDBX 3.1 or 4.x), opened with its password\n"
                 "(asked after the table's; from standard input, the next line) and KEY, its key file,\n"
                 "if it has one. Title becomes the website, Notes the memo; the URL, the TOTP, the\n"
                 "group, tags, other attributes, an expiry time and the names and sizes of attachments\n"
                 "become memo lines. The recycle bin and old versions (history) are left out and\n"
                 "counted. Nothing decrypted is written anywhere but into the table.\n\n"
                 "A record without a Code gets the next free one, after the highest Code in the table.\n"
                 "The import is all or nothing: a bad record (a Code the table or the file already has,\n"
                 "a text longer than the table's text fields hold, a missing or malformed field, a\n"
                 "damaged file) stops it with a message naming the record or line, and nothing is\n"
                 "stored.\n\n"
                 "Options:\n"
                 "  --csv              FILE is a CSV file\n"
                 "  --kdbx             FILE is a KeePass database (KDBX)\n"
                 "  --key-file KEY     the KDBX file's key file\n"
                 "  --skip-duplicates  leave out records whose Code is already taken\n"
                 "  --truncate         cut texts longer than the fields instead of stopping; each cut is\n"
                 "                     named, and the whole text is kept as the last line of the memo\n"
                 "  --help             show this help\n";
}

int RunImport(CommandArgs args) {
    bool csv = false;
    bool kdbx = false;
    std::optional<std::string> keyFile;
    import::ImportOptions readOptions;
    ImportSettings settings;
    std::optional<std::string> file;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--csv"))
            csv = true;
        else if (options.Flag("--kdbx"))
            kdbx = true;
        else if (const auto value = options.Value("--key-file"))
            keyFile = *value;
        else if (options.Flag("--skip-duplicates"))
            settings.SkipDuplicates = true;
        else if (options.Flag("--truncate"))
            readOptions.Truncate = true;
        else if (const auto name = !file ? options.Positional() : std::nullopt)
            file = *name;
        else
            options.RejectNext();
    }
    if (!file || file->empty())
        throw UsageError{"name the file to import"};
    if (csv && kdbx)
        throw UsageError{"--csv and --kdbx exclude each other"};
    if (keyFile && !kdbx)
        throw UsageError{"--key-file goes with --kdbx"};
    if (keyFile && keyFile->empty())
        throw UsageError{"name the key file"};

    const std::filesystem::path path = *file;
    if (kdbx) {
        try {
            ImportKdbx(path, keyFile, readOptions, settings, PrintSummary);
        } catch (const engine::EngineError& error) {
            throw engine::EngineError(error.Code(), AsSentence(error.what()) + " Nothing was imported.");
        }
        return kExitDone;
    }
    const bool fromStandardInput = path == "-";
    if (fromStandardInput && !csv)
        throw UsageError{"standard input ('-') is read as a CSV file only: add --csv"};
    std::shared_ptr<const StreamedInput> streamed;
    const ImportSourceOpener open = [&]() {
        if (streamed)
            return OpenCsvSource(streamed, readOptions);
        return csv ? OpenCsvSource(path, readOptions) : OpenParadoxSource(path, readOptions);
    };
    try {
        std::unique_ptr<ImportSource> source;
        try {
            if (csv && IsStreamedInput(path))
                streamed = ReadStreamedInput(path);
            source = open();
        } catch (const engine::EngineError& error) {
            if (csv || error.Code() != engine::ErrorCode::TableDamaged || !LooksLikeCsv(path))
                throw;
            throw engine::EngineError(error.Code(),
                                      AsSentence(error.what()) + " Import a CSV file with --csv");
        }
        const auto table =
            fromStandardInput ? OpenTavikTableAskingOnTerminal("the file to import") : OpenTavikTable();
        // Read again for this table's field size; the first reading only checked the file before
        // the password is asked.
        readOptions.TextSize = table->TextFieldSize();
        source = open();
        settings.ProgressLabel = "Importing " + (fromStandardInput ? source->Name() : path.filename().string());
        const std::string name = source->Name();
        const ImportSummary summary = ImportRecords(*table, std::move(source), open, settings);
        PrintSummary(summary, name, *table);
    } catch (const engine::EngineError& error) {
        throw engine::EngineError(error.Code(), AsSentence(error.what()) + " Nothing was imported.");
    }
    return kExitDone;
}

} // namespace vm::tools
