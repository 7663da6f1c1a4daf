#pragma once
// The subcommands of velmoran-db: each is a name, a one-line summary, and a function with its help
// text in a file of its own. A new subcommand is one more file and one more row in CommandTable.cpp;
// its --help is answered like every other's (CommandOptions throws HelpAsked, main prints the row's).

#include <span>
#include <string>
#include <vector>

namespace vm::tools {

// Exit codes of every subcommand.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1; // the message went to stderr
inline constexpr int kExitUsage = 2;

using CommandArgs = std::span<const std::string>;

struct Command {
    const char* Name;
    const char* Summary;
    int (*Run)(CommandArgs args); // args after the command name
    void (*PrintHelp)();          // what `velmoran-db NAME --help` prints
};

const std::vector<Command>& CommandTable();

// Thrown by a command for a malformed command line: main prints it with the usage and exits 2.
struct UsageError {
    std::string Message;
};

// Thrown where a command meets --help among its options: main prints the command's help and exits 0.
struct HelpAsked {};

int RunInit(CommandArgs args);
void PrintInitHelp();
int RunPasswd(CommandArgs args);
void PrintPasswdHelp();
int RunCheck(CommandArgs args);
void PrintCheckHelp();
int RunImport(CommandArgs args);
void PrintImportHelp();
int RunExport(CommandArgs args);
void PrintExportHelp();
int RunFind(CommandArgs args);
void PrintFindHelp();
int RunSearch(CommandArgs args);
void PrintSearchHelp();
int RunAdd(CommandArgs args);
void PrintAddHelp();
int RunEdit(CommandArgs args);
void PrintEditHelp();
int RunRemove(CommandArgs args);
void PrintRemoveHelp();
int RunClip(CommandArgs args);
void PrintClipHelp();
int RunTotp(CommandArgs args);
void PrintTotpHelp();
int RunReport(CommandArgs args);
void PrintReportHelp();
int RunGenerate(CommandArgs args);
void PrintGenerateHelp();
int RunBackup(CommandArgs args);
void PrintBackupHelp();
int RunMerge(CommandArgs args);
void PrintMergeHelp();
int RunWiden(CommandArgs args);
void PrintWidenHelp();
int RunMove(CommandArgs args);
void PrintMoveHelp();
int RunShell(CommandArgs args);
void PrintShellHelp();
int RunSync(CommandArgs args);
void PrintSyncHelp();

} // namespace vm::tools
