#include "CommandTable.h"

namespace vm::tools {

const std::vector<Command>& CommandTable() {
    static const std::vector<Command> commands = {
        {"init", "define the alias Tavik and create an empty password table", RunInit},
        {"passwd", "change the password of the table", RunPasswd},
        {"check", "check the table's integrity and count its records", RunCheck},
        {"import", "add the records of an old Paradox table or a CSV file", RunImport},
        {"export", "write every record to a CSV file", RunExport},
        {"find", "show the record the website search finds for a text", RunFind},
        {"search", "list the records whose website, user name or memo hold a text", RunSearch},
        {"add", "add a record", RunAdd},
        {"edit", "change fields of a record", RunEdit},
        {"rm", "delete a record", RunRemove},
        {"clip", "copy a record's password to the clipboard for a while", RunClip},
        {"generate", "print a new random password", RunGenerate},
        {"backup", "write a whole copy of the table, under the same password", RunBackup},
        {"merge", "bring the changes of another copy of the table into it", RunMerge},
        {"widen", "let the text fields of the table hold more characters", RunWiden},
        {"move", "move the table to another folder and point the alias there", RunMove},
    };
    return commands;
}

} // namespace vm::tools
