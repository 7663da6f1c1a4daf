#include "CommandOptions.h"

namespace vm::tools {

bool CommandOptions::Flag(const std::string& name) {
    if (Done() || FOnlyPositional || FArgs[FIndex] != name)
        return false;
    ++FIndex;
    return true;
}

std::optional<std::string> CommandOptions::Value(const std::string& name) {
    if (Done() || FOnlyPositional)
        return std::nullopt;
    const std::string& arg = FArgs[FIndex];
    if (arg.rfind(name + "=", 0) == 0) {
        ++FIndex;
        return arg.substr(name.size() + 1);
    }
    if (arg != name)
        return std::nullopt;
    if (FIndex + 1 >= FArgs.size())
        throw UsageError{name + " needs a value"};
    FIndex += 2;
    return FArgs[FIndex - 1];
}

bool CommandOptions::NextIs(const std::string& name) const {
    if (Done() || FOnlyPositional)
        return false;
    const std::string& arg = FArgs[FIndex];
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

std::optional<std::string> CommandOptions::Positional() {
    if (!FOnlyPositional && !Done() && FArgs[FIndex] == "--") {
        FOnlyPositional = true;
        ++FIndex;
    }
    if (Done())
        return std::nullopt;
    const std::string& arg = FArgs[FIndex];
    if (!FOnlyPositional && arg.size() > 1 && arg[0] == '-')
        return std::nullopt;
    ++FIndex;
    return arg;
}

void CommandOptions::RejectNext() const {
    if (Done())
        throw UsageError{"'--' must be followed by an argument"};
    const std::string& arg = FArgs[FIndex];
    throw UsageError{(arg.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + arg + "'"};
}

engine::KdfCost ParseKdfCost(const std::string& text) {
    if (text == "default")
        return engine::KdfCost::Default();
    if (text == "cheapest")
        return engine::KdfCost::Cheapest();
    throw UsageError{"--kdf-cost takes 'default' or 'cheapest', not '" + text + "'"};
}

} // namespace vm::tools
