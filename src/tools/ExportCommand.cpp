// velmoran-db export: writes every record, in website order, to a CSV file only its owner can read,
// or to a KeePass database (KDBX 4) under a password of its own.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "KdbxFormats.h"
#include "PasswordInput.h"
#include "PrivateOutputFile.h"
#include "ProgressBar.h"
#include "TavikTable.h"

#include "engine/RegularFile.h"
#include "import/CsvRecords.h"

#include <iostream>
#include <sys/stat.h>

namespace vm::tools {

namespace {

// Every record in website order as CSV, with a progress bar on a terminal; the number written.
std::int64_t WriteRecords(engine::Table& table, std::ostream& out, const std::string& label) {
    const std::int64_t total = table.RecordCount();
    std::int64_t written = 0;
    ProgressBar bar = ProgressBar::OnStandardError(label, [&] {
        return ProgressPosition{static_cast<std::uint64_t>(written), static_cast<std::uint64_t>(total)};
    });
    import::CsvRecordWriter writer(out);
    table.Scan([&](const engine::Record& record) {
        writer.Write(record);
        ++written;
        bar.Tick();
        return true;
    });
    bar.Finish();
    return written;
}

} // namespace

void PrintExportHelp() {
    std::cout << "Usage: velmoran-db export --csv [--force] FILE\n"
                 "       velmoran-db export --kdbx [--uncompressed] [--force] FILE\n\n"
                 "Writes every record of the table of the alias Tavik (asking its password as 'passwd'\n"
                 "does) to FILE, in website order: a CSV file in UTF-8 with the header\n"
                 "Code,WebSite,UserName,Password,Memo, which 'import --csv' reads back.\n\n"
                 "The file holds the passwords in the clear. It is created readable and writable by you\n"
                 "alone (mode 0600); keep it safe and delete it when you no longer need it. It is\n"
                 "written to a file without a name and only given its name when complete, so an\n"
                 "interrupted export leaves nothing behind. Where the file system has no unnamed files\n"
                 "(FUSE, some network file systems) it is written to a hidden temporary beside FILE,\n"
                 "\".FILE.\" and twelve letters, removed when any signal that can be caught ends the\n"
                 "export. After SIGKILL or a power cut that temporary stays, holding passwords in the\n"
                 "clear, until the next export to FILE removes it. An existing FILE is never\n"
                 "replaced unless --force is given. FILE '-' is standard output.\n\n"
                 "With --kdbx FILE is a KeePass database (KDBX 4: Argon2id, ChaCha20, gzip) under a\n"
                 "password asked after the table's (twice on a terminal; else the next line of\n"
                 "standard input): one entry per record, Title the website, Notes the memo, the\n"
                 "password protected, and the Code as the attribute \"Code\".\n\n"
                 "Options:\n"
                 "  --csv             write CSV\n"
                 "  --kdbx            write a KDBX 4 file\n"
                 "  --uncompressed    with --kdbx: leave the contents uncompressed\n"
                 "  --kdf-cost COST   with --kdbx: 'default' or 'cheapest'; cheapest is for testing only\n"
                 "  --force           replace FILE when it exists\n"
                 "  --help            show this help\n";
}

int RunExport(CommandArgs args) {
    bool csv = false;
    bool kdbx = false;
    bool kdbxOnly = false; // an option that only a KDBX export takes was given
    KdbxExportChoice kdbxChoice;
    bool force = false;
    std::optional<std::string> file;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--csv"))
            csv = true;
        else if (options.Flag("--kdbx"))
            kdbx = true;
        else if (options.Flag("--uncompressed")) {
            kdbxChoice.Compress = false;
            kdbxOnly = true;
        } else if (const auto value = options.Value("--kdf-cost")) {
            ParseKdfCost(*value); // refuses anything but its two names
            kdbxChoice.CheapestKdf = *value == "cheapest";
            kdbxOnly = true;
        } else if (options.Flag("--force"))
            force = true;
        else if (const auto name = !file ? options.Positional() : std::nullopt)
            file = *name;
        else
            options.RejectNext();
    }
    if (!csv && !kdbx)
        throw UsageError{"give the format with --csv or --kdbx"};
    if (csv && kdbx)
        throw UsageError{"--csv and --kdbx exclude each other"};
    if (!file || file->empty())
        throw UsageError{"name the file to write"};
    if (kdbxOnly && !kdbx)
        throw UsageError{"--uncompressed and --kdf-cost go with --kdbx"};
    if (kdbx && *file == "-")
        throw UsageError{"a KDBX export needs a file name, not '-'"};

    if (*file == "-") {
        // Standard output: the records only, so a pipe gets exactly the CSV file.
        const auto table = OpenTavikTable();
        const std::int64_t written = WriteRecords(*table, std::cout, "Exporting");
        std::cout.flush();
        if (!std::cout)
            throw engine::EngineError(engine::ErrorCode::Storage, "Could not write to standard output.");
        std::cerr << "Exported " << written << (written == 1 ? " record" : " records")
                  << " to standard output, with the passwords in the clear.\n";
        return kExitDone;
    }

    const std::filesystem::path target = *file;
    struct stat there {};
    const bool exists = ::lstat(target.c_str(), &there) == 0;
    // Only a file (or a link, which --force replaces, never follows) may stand where the export goes.
    if (exists && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        throw engine::EngineError(engine::ErrorCode::TableExists,
                                  target.string() + " is " + engine::FileKindName(there.st_mode) +
                                      ", not a regular file; export to another file.");
    if (exists && !force)
        throw TargetExists(target);
    std::error_code error;
    const auto table = OpenTavikTable();
    if (exists && std::filesystem::equivalent(target, table->Path(), error))
        throw engine::EngineError(engine::ErrorCode::TableExists,
                                  target.string() + " is the table itself; export to another file.");

    PrivateOutputFile out(target);
    if (kdbx) {
        const std::int64_t written = WriteKdbx(*table, out.Stream(), target, kdbxChoice);
        out.Commit(force);
        std::cout << "Exported " << written << (written == 1 ? " record" : " records") << " to "
                  << target.string() << ", a KDBX 4 file encrypted under the password you gave.\n";
        return kExitDone;
    }
    const std::int64_t written = WriteRecords(*table, out.Stream(), "Exporting " + target.filename().string());
    out.Commit(force);
    std::cout << "Exported " << written << (written == 1 ? " record" : " records") << " to "
              << target.string()
              << ".\nThe file holds the passwords in the clear and only you can read it; delete it when "
                 "you no longer need it.\n";
    return kExitDone;
}

} // namespace vm::tools
