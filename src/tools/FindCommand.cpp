// velmoran-db find: shows the record the program's website search makes current for a text.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "TavikTable.h"

#include "WebsiteFind.h"

#include <iostream>

namespace vm::tools {

namespace {

constexpr const char* kHiddenPassword = "(hidden; use --show-password)";

std::string Text(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

// Continuation lines of a memo line up under its first one.
std::string Indented(const std::string& memo, std::size_t indent) {
    std::string out;
    for (std::size_t i = 0; i < memo.size(); ++i) {
        const char c = memo[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < memo.size() && memo[i + 1] == '\n')
                ++i;
            out += '\n' + std::string(indent, ' ');
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

void PrintFindHelp() {
    std::cout << "Usage: velmoran-db find [--show-password] [--] TEXT\n\n"
                 "Shows the record that Velmoran's website search makes current for TEXT: the first\n"
                 "record whose website sorts at or after TEXT (case-sensitive, as the table's WebSite\n"
                 "index orders them; only as many characters of TEXT count as the website field holds),\n"
                 "or the last record when every website sorts before it, which it then says, exiting\n"
                 "with 1. Exits with 1 when the table is empty.\n"
                 "This is the window's search, which lands on a record for any TEXT: to act on a\n"
                 "record, clip, edit and rm take only a TEXT that names one (see their --help).\n"
                 "The password is shown only with --show-password. Put -- before a TEXT that starts\n"
                 "with '-'.\n\n"
                 "Options:\n"
                 "  --show-password   print the password too\n"
                 "  --help            show this help\n";
}

int RunFind(CommandArgs args) {
    bool showPassword = false;
    std::optional<std::string> text;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--show-password"))
            showPassword = true;
        else if (!options.TakePositional(text))
            options.RejectNext();
    }
    if (!text)
        throw UsageError{"give the TEXT to search for"};

    const auto table = OpenTavikTable();
    const std::optional<FoundRecord> found = FindAsTheWindowDoes(*table, *text);
    if (!found) {
        std::cerr << "velmoran-db find: the table " << table->Path().string() << " is empty.\n";
        return kExitFailed;
    }
    if (!found->AtOrAfter)
        std::cerr << "No website sorts at or after '" << *text
                  << "'; the search shows the last record in website order.\n";
    const engine::Record* record = &found->Record;
    const std::string memoLabel = "Memo: ";
    std::cout << "Code: " << *record->Code << "\nWebSite: " << Text(record->WebSite)
              << "\nUserName: " << Text(record->UserName)
              << "\nPassword: " << (showPassword ? Text(record->Password) : kHiddenPassword) << "\n"
              << memoLabel << Indented(Text(record->Memo), memoLabel.size()) << "\n";
    return found->AtOrAfter ? kExitDone : kExitFailed;
}

} // namespace vm::tools
