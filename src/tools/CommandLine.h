#pragma once
// One velmoran-db command line, without the program's name: found in the command table and run,
// its failures turned into a message and an exit code. The program runs its own arguments through
// it, and 'shell' each line typed.

#include <string>
#include <vector>

namespace vm::tools {

// The exit code of the command (CommandTable.h); a command's exception never leaves.
int RunCommandLine(const std::vector<std::string>& args);

} // namespace vm::tools
