#pragma once
// The password table of the alias Tavik, opened as every command that works on its records opens
// it: the password asked as 'passwd' asks it (on a terminal without echo, else one stdin line).

#include "engine/Table.h"

#include <memory>

namespace vm::tools {

std::unique_ptr<engine::Table> OpenTavikTable();

} // namespace vm::tools
