// velmoran-db search: every record whose website, user name or memo holds a text, in any letter case.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "TavikTable.h"
#include "TextMatch.h"

#include "engine/Utf8.h"

#include <iostream>

namespace vm::tools {

void PrintSearchHelp() {
    std::cout << "Usage: velmoran-db search [--] TEXT\n\n"
                 "Lists every record of the table of the alias Tavik whose website, user name or memo\n"
                 "contains TEXT, in any letter case, one line each in website order: the Code, the\n"
                 "website and the user name, separated by tabs. Passwords are never shown. Exits with 1\n"
                 "when no record contains TEXT.\n\n"
                 "Options:\n"
                 "  --help            show this help\n";
}

int RunSearch(CommandArgs args) {
    std::optional<std::string> text;
    CommandOptions options(args);
    while (!options.Done())
        if (!options.TakePositional(text))
            options.RejectNext();
    if (!text || text->empty())
        throw UsageError{"give the TEXT to search for"};
    if (!engine::IsValidUtf8(*text))
        throw UsageError{"the TEXT is not UTF-8"};

    const std::u32string wanted = CaseFolded(*text);
    const auto holds = [&](const std::optional<std::string>& field) {
        return field && ContainsFolded(*field, wanted);
    };
    const auto table = OpenTavikTable();
    std::int64_t found = 0;
    table->Scan([&](const engine::Record& record) {
        if (holds(record.WebSite) || holds(record.UserName) || holds(record.Memo)) {
            std::cout << *record.Code << '\t' << record.WebSite.value_or("") << '\t'
                      << record.UserName.value_or("") << '\n';
            ++found;
        }
        return true;
    });
    if (found == 0) {
        std::cerr << "No record contains '" << *text << "'.\n";
        return kExitFailed;
    }
    return kExitDone;
}

} // namespace vm::tools
