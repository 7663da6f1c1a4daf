// velmoran-db edit: changes the given fields of one record.

#include "CommandTable.h"
#include "RecordChoice.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include "engine/EngineError.h"

#include <iostream>

namespace vm::tools {

void PrintEditHelp() {
    std::cout << "Usage: velmoran-db edit TEXT [OPTIONS]\n\n"
                 "Changes the fields given as options of the record TEXT names in the table of the alias\n"
                 "Tavik (asking its password as 'passwd' does); the others stay as they are. A record\n"
                 "that Velmoran is editing is refused.\n"
              << kRecordChoiceHelp
              << "\n"
                 "Options:\n"
                 "  --code N          give the record a new Code\n"
              << kRecordOptionsHelp << "  --help            show this help\n";
}

int RunEdit(CommandArgs args) {
    std::optional<std::string> text;
    RecordOptions fields;
    CommandOptions options(args);
    while (!options.Done()) {
        if (fields.Take(options))
            continue;
        if (!options.TakePositional(text))
            options.RejectNext();
    }
    if (!text)
        throw UsageError{"give the Code or the website of the record to change"};
    const auto table = OpenTavikTable();
    engine::Record record = ChooseRecord(*table, *text, "nothing was changed");
    const std::int32_t code = *record.Code;
    const engine::Record chosen{record.Code, record.WebSite, std::nullopt, std::nullopt, std::nullopt};
    fields.AskIfWanted();
    fields.ApplyTo(record);
    try {
        table->Modify(code, record);
    } catch (const engine::EngineError& error) {
        throw engine::EngineError(error.Code(),
                                  "The " + RecordPhrase(chosen) + " was not changed: " + error.what());
    }
    std::cout << "Changed " << RecordLine(*table->Current()) << "\n";
    return kExitDone;
}

} // namespace vm::tools
