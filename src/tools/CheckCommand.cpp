// velmoran-db check: the table's integrity check and its record count.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"
#include "TavikTable.h"

#include "engine/Session.h"
#include "engine/TavikAlias.h"

#include <iostream>

namespace vm::tools {

void PrintCheckHelp() {
    std::cout << "Usage: velmoran-db check\n\n"
                 "Opens the table of the alias Tavik (asking its password as 'passwd' does), runs the\n"
                 "integrity check and prints the number of records. Exits with 1 when the check finds\n"
                 "damage.\n\n"
                 "Options:\n"
                 "  --help            show this help\n";
}

int RunCheck(CommandArgs args) {
    CommandOptions options(args);
    while (!options.Done()) {
        options.RejectNext();
    }

    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    const auto table = OpenTavikTable(CurrentPasswordPrompt(path), engine::OpenMode::Shared);
    const std::string findings = table->IntegrityCheck();
    if (findings != "ok") {
        std::cerr << "velmoran-db check: the table " << path.string() << " is damaged:\n" << findings << "\n";
        return kExitFailed;
    }
    std::cout << "Table: " << path.string() << "\nIntegrity: ok\nRecords: " << table->RecordCount() << "\n";
    return kExitDone;
}

} // namespace vm::tools
