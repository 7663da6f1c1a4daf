// velmoran-db add: stores a new record, under the next free Code unless one is given.

#include "CommandTable.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include "engine/EngineError.h"

#include <iostream>
#include <limits>

namespace vm::tools {

void PrintAddHelp() {
    std::cout << "Usage: velmoran-db add [OPTIONS]\n\n"
                 "Adds a record to the table of the alias Tavik (asking its password as 'passwd' does)\n"
                 "and prints its Code, website and user name.\n\n"
                 "Options:\n"
                 "  --code N          the record's Code (default: one above the highest in the table)\n"
              << kRecordOptionsHelp << "  --help            show this help\n";
}

int RunAdd(CommandArgs args) {
    RecordOptions fields;
    CommandOptions options(args);
    while (!options.Done()) {
        if (!fields.Take(options))
            options.RejectNext();
    }
    const auto table = OpenTavikTable();
    fields.AskIfWanted();
    engine::Record record;
    fields.ApplyTo(record);
    if (!record.Code) {
        const std::optional<std::int32_t> highest = table->MaxCode();
        if (highest == std::numeric_limits<std::int32_t>::max())
            throw engine::EngineError(engine::ErrorCode::InvalidValue,
                                      "The highest Code is taken; give the new record's Code with --code.");
        record.Code = highest ? *highest + 1 : 1;
    }
    table->Insert(record);
    std::cout << "Added " << RecordLine(*table->Current()) << "\n";
    return kExitDone;
}

} // namespace vm::tools
