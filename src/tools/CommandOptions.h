#pragma once
// Reading the options every command shares: --help, --kdf-cost, and options that take a value.

#include "CommandTable.h"

#include "engine/Table.h"

#include <optional>
#include <string>

namespace vm::tools {

// Walks a command's arguments; `--name value` and `--name=value` both work. After `--` every argument
// is positional, so a text that starts with "-" can be given. --help where an option may stand
// throws HelpAsked, so every command answers it the same way.
class CommandOptions {
public:
    explicit CommandOptions(CommandArgs args) : FArgs(args) {}

    // Throws HelpAsked when the next argument is --help.
    bool Done() const;
    // True (and consumes it) when the next argument is the flag `name`.
    bool Flag(const std::string& name);
    // The value of option `name` when the next argument is it; UsageError when the value is missing.
    std::optional<std::string> Value(const std::string& name);
    // True when the next argument is option `name`, alone or as `name=value` (consumes nothing).
    bool NextIs(const std::string& name) const;
    // The next argument when it is not an option (and consumes it).
    std::optional<std::string> Positional();
    // Takes the next argument into `slot` when `slot` is still empty and the argument is not an
    // option: the one TEXT most commands take. False when it took nothing.
    bool TakePositional(std::optional<std::string>& slot);
    // UsageError for whatever argument is next.
    [[noreturn]] void RejectNext() const;

private:
    bool AtEnd() const { return FIndex >= FArgs.size(); }

    CommandArgs FArgs;
    std::size_t FIndex = 0;
    bool FOnlyPositional = false; // `--` was passed
};

// "default" or "cheapest" (the latter only for tests and benchmarks).
engine::KdfCost ParseKdfCost(const std::string& text);
// The value of --field-size: a whole number of characters from 1 to engine::kMaxTextFieldSize.
int ParseFieldSize(const std::string& text);

} // namespace vm::tools
