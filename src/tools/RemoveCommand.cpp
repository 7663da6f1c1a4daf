// velmoran-db rm: deletes one record.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include "engine/EngineError.h"

#include <iostream>

namespace vm::tools {

namespace {

void PrintHelp() {
    std::cout << "Usage: velmoran-db rm CODE\n\n"
                 "Deletes the record with the Code CODE from the table of the alias Tavik (asking its\n"
                 "password as 'passwd' does). A record that Velmoran is editing is refused.\n\n"
                 "Options:\n"
                 "  --help            show this help\n";
}

} // namespace

int RunRemove(CommandArgs args) {
    std::optional<std::int32_t> code;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--help")) {
            PrintHelp();
            return kExitDone;
        }
        if (const auto value = !code ? options.Positional() : std::nullopt)
            code = ParseCode(*value, "CODE");
        else
            options.RejectNext();
    }
    if (!code)
        throw UsageError{"give the CODE of the record to delete"};
    const auto table = OpenTavikTable();
    const std::optional<engine::Record> record = table->Locate(*code);
    if (!record)
        throw NoRecord(*code);
    table->Delete(*code);
    std::cout << "Deleted " << RecordLine(*record) << "\n";
    return kExitDone;
}

} // namespace vm::tools
