#pragma once
// The password table of the alias Tavik, opened as every command that works on its records opens
// it: the password asked as 'passwd' asks it (on a terminal without echo, else one stdin line).

#include "engine/Table.h"

#include <memory>
#include <string>

namespace vm::tools {

std::unique_ptr<engine::Table> OpenTavikTable();
// The same with the password asked on the terminal, while standard input carries `stdinUse`.
std::unique_ptr<engine::Table> OpenTavikTableAskingOnTerminal(const std::string& stdinUse);

} // namespace vm::tools
