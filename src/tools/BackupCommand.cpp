// velmoran-db backup: a whole, consistent copy of the table, under the same password.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "TavikTable.h"

#include "engine/EngineError.h"

#include <ctime>
#include <iostream>
#include <sys/stat.h>

namespace vm::tools {

namespace {

// Tavik-YYYYMMDD-HHMMSS.DB at the local time: backups in one folder sort by age.
std::string DatedName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "Tavik-%Y%m%d-%H%M%S.DB", &local);
    return name;
}

} // namespace

void PrintBackupHelp() {
    std::cout << "Usage: velmoran-db backup [--force] FILE|FOLDER\n\n"
                 "Writes a whole copy of the table of the alias Tavik (asking its password as 'passwd'\n"
                 "does) to FILE, protected by the same password, while Velmoran may have the table open:\n"
                 "the copy is one consistent state of the table. FILE is readable by you alone, written\n"
                 "completely and flushed to disk before it takes its name. An existing FILE is never\n"
                 "replaced unless --force is given. Given a FOLDER, the copy is written in it as\n"
                 "Tavik-YYYYMMDD-HHMMSS.DB, named after the local time, and the message says so. Keep\n"
                 "backups on another disk: a forgotten password cannot be recovered, but a lost disk\n"
                 "can be.\n\n"
                 "To restore, copy FILE over the table (with Velmoran closed).\n\n"
                 "Options:\n"
                 "  --force           replace FILE when it exists\n"
                 "  --help            show this help\n";
}

int RunBackup(CommandArgs args) {
    bool force = false;
    std::optional<std::string> file;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--force"))
            force = true;
        else if (const auto name = !file ? options.Positional() : std::nullopt)
            file = *name;
        else
            options.RejectNext();
    }
    if (!file || file->empty())
        throw UsageError{"name the FILE or FOLDER to write to"};
    std::error_code folderError;
    const std::filesystem::path target =
        std::filesystem::is_directory(*file, folderError) ? std::filesystem::path(*file) / DatedName()
                                                         : std::filesystem::path(*file);
    struct stat there {};
    if (::lstat(target.c_str(), &there) == 0 && !force)
        throw engine::EngineError(engine::ErrorCode::TableExists,
                                  target.string() + " already exists; back up with --force to replace it.");

    const auto table = OpenTavikTable();
    std::error_code error;
    if (std::filesystem::equivalent(target, table->Path(), error))
        throw engine::EngineError(engine::ErrorCode::TableExists,
                                  target.string() + " is the table itself; back up to another file.");
    try {
        table->Backup(target, force);
    } catch (const engine::EngineError& failure) {
        if (failure.Code() == engine::ErrorCode::TableExists)
            throw engine::EngineError(failure.Code(),
                                      target.string() + " already exists; back up with --force to replace it.");
        throw;
    }
    std::cout << "Backed up " << table->RecordCount() << " records of " << table->Path().string() << " to "
              << target.string() << ".\n";
    return kExitDone;
}

} // namespace vm::tools
