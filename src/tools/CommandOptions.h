#pragma once
// Reading the options every command shares: --help, --kdf-cost, and options that take a value.

#include "CommandTable.h"

#include "engine/Table.h"

#include <optional>
#include <string>

namespace vm::tools {

// Walks a command's arguments; `--name value` and `--name=value` both work. After `--` every argument
// is positional, so a text that starts with "-" can be given.
class CommandOptions {
public:
    explicit CommandOptions(CommandArgs args) : FArgs(args) {}

    bool Done() const { return FIndex >= FArgs.size(); }
    // True (and consumes it) when the next argument is the flag `name`.
    bool Flag(const std::string& name);
    // The value of option `name` when the next argument is it; UsageError when the value is missing.
    std::optional<std::string> Value(const std::string& name);
    // True when the next argument is option `name`, alone or as `name=value` (consumes nothing).
    bool NextIs(const std::string& name) const;
    // The next argument when it is not an option (and consumes it).
    std::optional<std::string> Positional();
    // UsageError for whatever argument is next.
    [[noreturn]] void RejectNext() const;

private:
    CommandArgs FArgs;
    std::size_t FIndex = 0;
    bool FOnlyPositional = false; // `--` was passed
};

// "default" or "cheapest" (the latter only for tests and benchmarks).
engine::KdfCost ParseKdfCost(const std::string& text);

} // namespace vm::tools
