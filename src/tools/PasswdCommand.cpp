// velmoran-db passwd: changes the table's password while holding the table exclusively.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"
#include "TavikTable.h"

#include "engine/Session.h"
#include "engine/SyncCopies.h"
#include "engine/TavikAlias.h"

#include <iostream>

namespace vm::tools {

void PrintPasswdHelp() {
    std::cout << "Usage: velmoran-db passwd [--no-password]\n\n"
                 "Changes the password of the table of the alias Tavik. No other program may have the\n"
                 "table open meanwhile. The current password is asked first (on a terminal without echo,\n"
                 "otherwise one line of standard input), then the new one as 'init' asks it.\n\n"
                 "The new table is written to a working copy beside it, \"Tavik.DB.rekey-\" and twelve\n"
                 "letters, that takes the table's place when complete. A signal that can be caught\n"
                 "removes it at once. After SIGKILL or a power cut it stays (with the records in the\n"
                 "clear after --no-password) until the next command or window that opens the table\n"
                 "for writing removes it.\n\n"
                 "Options:\n"
                 "  --no-password     remove the password: the table is stored unprotected\n"
                 "  --kdf-cost COST   'default' or 'cheapest'; cheapest is for testing only\n"
                 "  --help            show this help\n";
}

int RunPasswd(CommandArgs args) {
    bool withPassword = true;
    engine::KdfCost cost = engine::KdfCost::Default();
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--no-password"))
            withPassword = false;
        else if (const auto value = options.Value("--kdf-cost"))
            cost = ParseKdfCost(*value);
        else
            options.RejectNext();
    }

    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    // What the copies under the old password hold is folded in first; which copies could not be
    // folded in is told after the change, when those under the new password are folded in too.
    const auto table = OpenTavikTable(CurrentPasswordPrompt(path), engine::OpenMode::Exclusive, false);
    const std::optional<std::filesystem::path> syncDir = TavikSyncFolder();
    if (syncDir && table->SyncCopy())
        engine::SyncCopies(*table, *syncDir).FoldIn();
    std::optional<engine::SecretBuffer> password;
    if (withPassword)
        password = AskNewPassword();
    // The other copies of a synced folder, one of which may be under this password already: the
    // table then takes its key, so the copies are folded in again.
    std::vector<std::filesystem::path> copies;
    if (syncDir && withPassword && table->SyncCopy()) {
        const engine::SyncCopies folder(*table, *syncDir);
        for (const auto& entry : std::filesystem::directory_iterator(*syncDir))
            if (engine::CopyOfFileName(entry.path().filename().string()) && entry.path() != folder.OwnFile())
                copies.push_back(entry.path());
    }
    table->ChangePassword(password ? std::optional<std::string_view>(password->View()) : std::nullopt, cost,
                          copies);
    password.reset();
    FoldInSyncedCopies(*table, syncDir);
    RenewHeldTableKey(table->Path(), table->Key());
    std::cout << (withPassword ? "Changed the password of " : "Removed the password of ") << path.string()
              << ".\n";
    return kExitDone;
}

} // namespace vm::tools
