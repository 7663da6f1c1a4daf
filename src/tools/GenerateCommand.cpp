// velmoran-db generate: prints a new random password.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordGenerator.h"
#include "RecordOptions.h"

#include "engine/Record.h"

#include <iostream>

namespace vm::tools {

namespace {

constexpr std::size_t kDefaultLength = 20;

} // namespace

void PrintGenerateHelp() {
    std::cout << "Usage: velmoran-db generate [--length N] [--no-lower] [--no-upper] [--no-digits]\n"
                 "                            [--no-symbols]\n\n"
                 "Prints a password drawn from the system's random source: " << kDefaultLength
              << " characters unless\n"
                 "--length says otherwise (at most 255, the most a Password field can hold; a classic\n"
                 "table's holds 30), with at least one character of every kind chosen: lower-case and\n"
                 "upper-case letters, digits and symbols. Needs no table.\n\n"
                 "Options:\n"
                 "  --length N        the number of characters\n"
                 "  --no-lower        no lower-case letters\n"
                 "  --no-upper        no upper-case letters\n"
                 "  --no-digits       no digits\n"
                 "  --no-symbols      no symbols\n"
                 "  --help            show this help\n";
}

int RunGenerate(CommandArgs args) {
    std::size_t length = kDefaultLength;
    CharacterClasses classes;
    CommandOptions options(args);
    while (!options.Done()) {
        if (const auto value = options.Value("--length")) {
            const std::int32_t n = ParseCode(*value, "--length");
            if (n < 1 || n > engine::kMaxTextFieldSize)
                throw UsageError{"--length must be from 1 to " + std::to_string(engine::kMaxTextFieldSize) +
                                 " (the most a Password field can hold)"};
            length = static_cast<std::size_t>(n);
        } else if (options.Flag("--no-lower")) {
            classes.Lower = false;
        } else if (options.Flag("--no-upper")) {
            classes.Upper = false;
        } else if (options.Flag("--no-digits")) {
            classes.Digits = false;
        } else if (options.Flag("--no-symbols")) {
            classes.Symbols = false;
        } else {
            options.RejectNext();
        }
    }
    const std::size_t kinds = ChosenSets(classes).size();
    if (kinds == 0)
        throw UsageError{"leave at least one kind of character"};
    if (length < kinds)
        throw UsageError{"--length " + std::to_string(length) + " is too short for " + std::to_string(kinds) +
                         " kinds of character"};
    const engine::SecretBuffer password = GeneratePassword(length, classes);
    std::cout << password.View() << std::endl;
    return kExitDone;
}

} // namespace vm::tools
