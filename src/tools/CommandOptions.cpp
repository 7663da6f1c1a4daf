#include "CommandOptions.h"

#include <charconv>

namespace vm::tools {

bool CommandOptions::Done() const {
    if (AtEnd())
        return true;
    if (!FOnlyPositional && FArgs[FIndex] == "--help")
        throw HelpAsked{};
    return false;
}

bool CommandOptions::Flag(const std::string& name) {
    if (AtEnd() || FOnlyPositional || FArgs[FIndex] != name)
        return false;
    ++FIndex;
    return true;
}

std::optional<std::string> CommandOptions::Value(const std::string& name) {
    if (AtEnd() || FOnlyPositional)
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
    if (!FOnlyPositional && !AtEnd() && FArgs[FIndex] == "--") {
        FOnlyPositional = true;
        ++FIndex;
    }
    if (AtEnd())
        return std::nullopt;
    const std::string& arg = FArgs[FIndex];
    if (!FOnlyPositional && arg.size() > 1 && arg[0] == '-')
        return std::nullopt;
    ++FIndex;
    return arg;
}

bool CommandOptions::TakePositional(std::optional<std::string>& slot) {
    if (slot)
        return false;
    slot = Positional();
    return slot.has_value();
}

void CommandOptions::RejectNext() const {
    if (AtEnd())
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

int ParseFieldSize(const std::string& text) {
    int size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc() || end != text.data() + text.size() || size < 1 || size > engine::kMaxTextFieldSize)
        throw UsageError{"--field-size takes a number of characters from 1 to " +
                         std::to_string(engine::kMaxTextFieldSize) + ", not '" + text + "'"};
    return size;
}

} // namespace vm::tools
