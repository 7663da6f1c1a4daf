// velmoran-db export: writes every record, in website order, to a CSV file only its owner can read.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PrivateOutputFile.h"
#include "ProgressBar.h"
#include "TavikTable.h"

#include "engine/RegularFile.h"
#include "import/CsvRecords.h"

#include <iostream>
#include <sys/stat.h>

namespace vm::tools {

namespace {

void PrintHelp() {
    std::cout << "Usage: velmoran-db export --csv [--force] FILE\n\n"
                 "Writes every record of the table of the alias Tavik (asking its password as 'passwd'\n"
                 "does) to FILE, in website order: a CSV file in UTF-8 with the header\n"
                 "Code,WebSite,UserName,Password,Memo, which 'import --csv' reads back.\n\n"
                 "The file holds the passwords in the clear. It is created readable and writable by you\n"
                 "alone (mode 0600); keep it safe and delete it when you no longer need it. It is\n"
                 "written to a file without a name and only given its name when complete, so an\n"
                 "interrupted export leaves nothing behind. An existing FILE is never\n"
                 "replaced unless --force is given. FILE '-' is standard output.\n\n"
                 "Options:\n"
                 "  --csv             write CSV (the only format)\n"
                 "  --force           replace FILE when it exists\n"
                 "  --help            show this help\n";
}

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

int RunExport(CommandArgs args) {
    bool csv = false;
    bool force = false;
    std::optional<std::string> file;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--help")) {
            PrintHelp();
            return kExitDone;
        }
        if (options.Flag("--csv"))
            csv = true;
        else if (options.Flag("--force"))
            force = true;
        else if (const auto name = !file ? options.Positional() : std::nullopt)
            file = *name;
        else
            options.RejectNext();
    }
    if (!csv)
        throw UsageError{"give the format with --csv"};
    if (!file || file->empty())
        throw UsageError{"name the file to write"};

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
    const std::int64_t written = WriteRecords(*table, out.Stream(), "Exporting " + target.filename().string());
    out.Commit(force);
    std::cout << "Exported " << written << (written == 1 ? " record" : " records") << " to "
              << target.string()
              << ".\nThe file holds the passwords in the clear and only you can read it; delete it when "
                 "you no longer need it.\n";
    return kExitDone;
}

} // namespace vm::tools
