// velmoran-db widen: lets the text fields of the table hold more characters.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"
#include "TavikTable.h"

#include "engine/Session.h"
#include "engine/TavikAlias.h"

#include <iostream>

namespace vm::tools {

void PrintWidenHelp() {
    std::cout << "Usage: velmoran-db widen [--field-size N]\n\n"
                 "Lets the website, user name and password fields of the table of the alias Tavik hold N\n"
                 "characters (default 255, the most there can be), in one step that keeps every record\n"
                 "as it is. A table is never made narrower. No other program may have the table open\n"
                 "meanwhile. The password is asked as 'passwd' asks it.\n\n"
                 "Options:\n"
                 "  --field-size N    characters the text fields hold, up to 255\n"
                 "  --help            show this help\n";
}

int RunWiden(CommandArgs args) {
    int fieldSize = engine::kMaxTextFieldSize;
    CommandOptions options(args);
    while (!options.Done()) {
        if (const auto value = options.Value("--field-size"))
            fieldSize = ParseFieldSize(*value);
        else
            options.RejectNext();
    }

    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    const auto table = OpenTavikTable(CurrentPasswordPrompt(path), engine::OpenMode::Exclusive);
    const int before = table->TextFieldSize();
    if (table->Widen(fieldSize))
        std::cout << "The text fields of " << path.string() << " now hold " << fieldSize << " characters (they held "
                  << before << ").\n";
    else
        std::cout << "The text fields of " << path.string() << " already hold " << fieldSize
                  << " characters; nothing changed.\n";
    return kExitDone;
}

} // namespace vm::tools
