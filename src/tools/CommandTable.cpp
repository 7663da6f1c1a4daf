#include "CommandTable.h"

namespace vm::tools {

const std::vector<Command>& CommandTable() {
    static const std::vector<Command> commands = {
        {"init", "define the alias Tavik and create an empty password table", RunInit},
        {"passwd", "change the password of the table", RunPasswd},
        {"check", "check the table's integrity and count its records", RunCheck},
    };
    return commands;
}

} // namespace vm::tools
