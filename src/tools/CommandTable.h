#pragma once
// The subcommands of velmoran-db: each is a name, a one-line summary and a function in a file of its
// own. A new subcommand is one more file and one more row in CommandTable.cpp.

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
};

const std::vector<Command>& CommandTable();

// Thrown by a command for a malformed command line: main prints it with the usage and exits 2.
struct UsageError {
    std::string Message;
};

int RunInit(CommandArgs args);
int RunPasswd(CommandArgs args);
int RunCheck(CommandArgs args);
int RunImport(CommandArgs args);
int RunExport(CommandArgs args);
int RunFind(CommandArgs args);
int RunSearch(CommandArgs args);
int RunAdd(CommandArgs args);
int RunEdit(CommandArgs args);
int RunRemove(CommandArgs args);
int RunClip(CommandArgs args);
int RunGenerate(CommandArgs args);
int RunBackup(CommandArgs args);
int RunMerge(CommandArgs args);
int RunWiden(CommandArgs args);
int RunMove(CommandArgs args);

} // namespace vm::tools
