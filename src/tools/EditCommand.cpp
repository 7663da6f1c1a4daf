// velmoran-db edit: changes the given fields of one record.

#include "CommandTable.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include "engine/EngineError.h"

#include <iostream>

namespace vm::tools {

namespace {

void PrintHelp() {
    std::cout << "Usage: velmoran-db edit CODE [OPTIONS]\n\n"
                 "Changes the fields given as options of the record with the Code CODE in the table of\n"
                 "the alias Tavik (asking its password as 'passwd' does); the others stay as they are.\n"
                 "A record that Velmoran is editing is refused.\n\n"
                 "Options:\n"
                 "  --code N          give the record a new Code\n"
              << kRecordOptionsHelp << "  --help            show this help\n";
}

} // namespace

int RunEdit(CommandArgs args) {
    std::optional<std::int32_t> code;
    RecordOptions fields;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--help")) {
            PrintHelp();
            return kExitDone;
        }
        if (fields.Take(options))
            continue;
        if (const auto value = !code ? options.Positional() : std::nullopt)
            code = ParseCode(*value, "CODE");
        else
            options.RejectNext();
    }
    if (!code)
        throw UsageError{"give the CODE of the record to change"};
    const auto table = OpenTavikTable();
    std::optional<engine::Record> record = table->Locate(*code);
    if (!record)
        throw NoRecord(*code);
    fields.AskIfWanted();
    fields.ApplyTo(*record);
    table->Modify(*code, *record);
    std::cout << "Changed " << RecordLine(*table->Current()) << "\n";
    return kExitDone;
}

} // namespace vm::tools
