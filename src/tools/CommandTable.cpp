#include "CommandTable.h"

namespace vm::tools {

const std::vector<Command>& CommandTable() {
    static const std::vector<Command> commands = {
        {"init", "define the alias Tavik and create an empty password table", RunInit, PrintInitHelp},
        {"passwd", "change the password of the table", RunPasswd, PrintPasswdHelp},
        {"check", "check the table's integrity and count its records", RunCheck, PrintCheckHelp},
        {"import", "add the records of an old Paradox table, a CSV file or a KeePass database", RunImport, PrintImportHelp},
        {"export", "write every record to a CSV file or a KeePass database", RunExport, PrintExportHelp},
        {"find", "show the record the website search finds for a text", RunFind, PrintFindHelp},
        {"search", "list the records whose website, user name or memo hold a text", RunSearch, PrintSearchHelp},
        {"add", "add a record", RunAdd, PrintAddHelp},
        {"edit", "change fields of a record", RunEdit, PrintEditHelp},
        {"rm", "delete a record", RunRemove, PrintRemoveHelp},
        {"clip", "copy a record's password to the clipboard for a while", RunClip, PrintClipHelp},
        {"totp", "print a record's current one-time code", RunTotp, PrintTotpHelp},
        {"report", "list weak, reused, old and breached passwords", RunReport, PrintReportHelp},
        {"generate", "print a new random password", RunGenerate, PrintGenerateHelp},
        {"backup", "write a whole copy of the table, under the same password", RunBackup, PrintBackupHelp},
        {"merge", "bring the changes of another copy of the table into it", RunMerge, PrintMergeHelp},
        {"widen", "let the text fields of the table hold more characters", RunWiden, PrintWidenHelp},
        {"move", "move the table to another folder and point the alias there", RunMove, PrintMoveHelp},
        {"shell", "ask the password once, then run commands typed one per line", RunShell, PrintShellHelp},
        {"sync", "keep the table in step with other machines through a synced folder", RunSync, PrintSyncHelp},
    };
    return commands;
}

} // namespace vm::tools
