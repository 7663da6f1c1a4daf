#pragma once
// Reading the options every command shares: --help, --kdf-cost, and options that take a value.

#include "CommandTable.h"

#include "engine/Table.h"

#include <optional>
#include <string>

namespace vm::tools {

// Walks a command's arguments; `--name value` and `--name=value` both work.
class CommandOptions {
public:
    explicit CommandOptions(CommandArgs args) : FArgs(args) {}

    bool Done() const { return FIndex >= FArgs.size(); }
    // True (and consumes it) when the next argument is the flag `name`.
    bool Flag(const std::string& name);
    // The value of option `name` when the next argument is it; UsageError when the value is missing.
    std::optional<std::string> Value(const std::string& name);
    // UsageError for whatever argument is next.
    [[noreturn]] void RejectNext() const;

private:
    CommandArgs FArgs;
    std::size_t FIndex = 0;
};

// "default" or "cheapest" (the latter only for tests and benchmarks).
engine::KdfCost ParseKdfCost(const std::string& text);

} // namespace vm::tools
