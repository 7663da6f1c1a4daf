// velmoran-db sync: keeps the table in step with its copies on other machines through a folder a
// sync tool shares, one file per copy.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "TavikTable.h"

#include "engine/AliasFile.h"
#include "engine/ChangeStamps.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/SyncCopies.h"
#include "engine/TavikAlias.h"

#include <iostream>

namespace vm::tools {

namespace {

std::filesystem::path RequiredSyncFolder() {
    const std::optional<std::filesystem::path> dir = TavikSyncFolder();
    if (!dir)
        throw engine::EngineError(
            engine::ErrorCode::InvalidValue,
            "The table of the alias " + std::string(engine::kTavikAlias) +
                " is not synced; 'velmoran-db sync DIR' starts syncing it through DIR.");
    return *dir;
}

void PrintStatus(const std::filesystem::path& dir, const std::vector<engine::SyncCopyStatus>& copies) {
    std::cout << "Synced folder: " << dir.string() << "\n";
    for (const engine::SyncCopyStatus& copy : copies) {
        const std::string machine = copy.Machine.empty() ? "machine unknown" : "machine " + copy.Machine;
        if (copy.Own) {
            std::cout << "This copy " << copy.Copy << " (" << machine << "), " << copy.File << ": "
                      << (!copy.Present ? "not published yet"
                          : copy.Folded ? "published " + engine::UtcTimeText(copy.ChangedMs)
                                        : "changed since it was published " + engine::UtcTimeText(copy.ChangedMs))
                      << "\n";
            continue;
        }
        std::cout << (copy.ConflictCopy ? "Conflict copy " + copy.File
                                        : "Copy " + copy.Copy + " (" + machine + ")")
                  << ": last changed " << engine::UtcTimeText(copy.ChangedMs) << ", "
                  << (copy.Folded ? std::string("folded in") : "not folded in: " + copy.Why) << "\n";
    }
}

} // namespace

void PrintSyncHelp() {
    std::cout << "Usage: velmoran-db sync DIR [--machine NAME]\n"
                 "       velmoran-db sync --status | --off | --forget COPY\n\n"
                 "Keeps the table of the alias Tavik in step with its copies on other machines through\n"
                 "DIR, a folder a sync tool shares between them. The table stays where it is; DIR holds\n"
                 "one file per machine, Tavik.COPY.DB, a whole copy of that machine's table under the\n"
                 "same password, written only by that machine. Every command folds the other machines'\n"
                 "files in as it opens the table (a record changed on two machines keeps the newer\n"
                 "change, the other in its memo) and writes this machine's file again when it changed\n"
                 "something. A file not under the table's password (unprotected, another password,\n"
                 "damaged, dated ahead of this machine's clock) is never folded in: every command says\n"
                 "so in one line, and --status says why. Conflict copies a sync tool made of the table\n"
                 "are folded in and removed.\n\n"
                 "On another machine, 'velmoran-db init --join DIR' makes its table from DIR's files.\n"
                 "After 'velmoran-db passwd' on one machine, run it on each other machine with the same\n"
                 "new password to bring their copies together again.\n\n"
                 "Options:\n"
                 "  --machine NAME    the name other machines see for this copy (default the host name)\n"
                 "  --status          list every copy: its machine, last change, folded in or why not\n"
                 "  --off             stop syncing (this machine's file stays in DIR)\n"
                 "  --forget COPY     remove the file of a retired machine (its copy or machine name)\n"
                 "  --help            show this help\n";
}

int RunSync(CommandArgs args) {
    std::optional<std::string> dirText;
    std::optional<std::string> machine;
    std::optional<std::string> forget;
    bool status = false;
    bool off = false;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--status"))
            status = true;
        else if (options.Flag("--off"))
            off = true;
        else if (const auto value = options.Value("--forget"))
            forget = *value;
        else if (const auto value = options.Value("--machine"))
            machine = *value;
        else if (!options.TakePositional(dirText))
            options.RejectNext();
    }
    const int actions = (dirText ? 1 : 0) + (status ? 1 : 0) + (off ? 1 : 0) + (forget ? 1 : 0);
    if (actions != 1)
        throw UsageError{"give one of DIR, --status, --off or --forget COPY"};
    if (machine && (!dirText || machine->empty() || machine->find_first_of("\t\r\n") != std::string::npos))
        throw UsageError{"--machine takes a name on one line, with DIR"};

    engine::Session session = engine::Session::Start();
    if (off) {
        const std::filesystem::path dir = RequiredSyncFolder();
        engine::WriteAliasSyncFolder(session.ConfigFile(), engine::kTavikAlias, std::nullopt);
        std::cout << "The table no longer syncs through " << dir.string()
                  << ". Its own file there stays; 'velmoran-db sync --forget COPY' on another machine "
                     "removes it.\n";
        return kExitDone;
    }
    if (status || forget) {
        const std::filesystem::path dir = RequiredSyncFolder();
        const auto table = OpenTavikTable();
        engine::SyncCopies folder(*table, dir);
        if (forget) {
            const std::string removed = folder.Forget(*forget);
            std::cout << "Forgot the copy " << *forget << ": removed " << removed << ".\n";
        } else {
            PrintStatus(dir, folder.Status());
        }
        return kExitDone;
    }

    if (dirText->empty())
        throw UsageError{"DIR is empty"};
    const std::filesystem::path dir = std::filesystem::absolute(*dirText);
    engine::CheckAliasFolder(dir);
    std::filesystem::create_directories(dir);
    const auto table = OpenTavikTable();
    std::cout << StartSyncing(*table, dir, machine) << "\n";
    return kExitDone;
}

} // namespace vm::tools
