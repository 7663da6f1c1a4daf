// velmoran-db rm: deletes one record.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "RecordChoice.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include "engine/EngineError.h"

#include <iostream>

namespace vm::tools {

void PrintRemoveHelp() {
    std::cout << "Usage: velmoran-db rm [--] TEXT\n\n"
                 "Deletes the record TEXT names from the table of the alias Tavik (asking its password\n"
                 "as 'passwd' does). A record that Velmoran is editing is refused.\n"
              << kRecordChoiceHelp
              << "\n"
                 "Options:\n"
                 "  --help            show this help\n";
}

int RunRemove(CommandArgs args) {
    std::optional<std::string> text;
    CommandOptions options(args);
    while (!options.Done())
        if (!options.TakePositional(text))
            options.RejectNext();
    if (!text)
        throw UsageError{"give the Code or the website of the record to delete"};
    const auto table = OpenTavikTable();
    const engine::Record record = ChooseRecord(*table, *text, "nothing was deleted");
    try {
        table->Delete(*record.Code);
    } catch (const engine::EngineError& error) {
        throw engine::EngineError(error.Code(),
                                  "The " + RecordPhrase(record) + " was not deleted: " + error.what());
    }
    std::cout << "Deleted " << RecordLine(record) << "\n";
    return kExitDone;
}

} // namespace vm::tools
