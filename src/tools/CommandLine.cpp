#include "CommandLine.h"

#include "CommandTable.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: velmoran-db COMMAND [OPTIONS]\n\nCommands:\n";
    for (const vm::tools::Command& command : vm::tools::CommandTable())
        out << "  " << command.Name << std::string(10 - std::strlen(command.Name), ' ') << command.Summary
            << "\n";
    out << "\nRun 'velmoran-db COMMAND --help' for the options of a command.\n"
           "'velmoran-db --version' prints the version.\n"
           "Exit codes: 0 done, 1 failed (the reason is printed), 2 wrong usage.\n";
}

// Edits (insertions, deletions, substitutions, swaps of two neighbours) that turn `a` into `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min(
                {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The one command a mistyped name most likely meant: within two edits, and nearer than any other.
const vm::tools::Command* NearestCommand(const std::string& typed) {
    const vm::tools::Command* nearest = nullptr;
    std::size_t best = 3;
    bool tie = false;
    for (const vm::tools::Command& command : vm::tools::CommandTable()) {
        const std::size_t distance = EditDistance(typed, command.Name);
        if (distance < best) {
            best = distance;
            nearest = &command;
            tie = false;
        } else if (distance == best) {
            tie = true;
        }
    }
    return tie ? nullptr : nearest;
}

} // namespace

namespace vm::tools {

int RunCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    if (args[0] == "--version") {
        std::cout << "velmoran-db " << VELMORAN_VERSION << "\n";
        return kExitDone;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(std::cout);
        return kExitDone;
    }
    for (const Command& command : CommandTable()) {
        if (args[0] != command.Name)
            continue;
        try {
            return command.Run(CommandArgs(args).subspan(1));
        } catch (const HelpAsked&) {
            command.PrintHelp();
            return kExitDone;
        } catch (const UsageError& error) {
            std::cerr << "velmoran-db " << command.Name << ": " << error.Message << "\n"
                      << "Run 'velmoran-db " << command.Name << " --help' for its options.\n";
            return kExitUsage;
        } catch (const vm::engine::EngineError& error) {
            std::cerr << "velmoran-db " << command.Name << ": " << error.what() << "\n";
            return kExitFailed;
        } catch (const std::exception& error) {
            std::cerr << "velmoran-db " << command.Name << ": " << error.what() << "\n";
            return kExitFailed;
        }
    }
    if (const Command* nearest = NearestCommand(args[0])) {
        std::cerr << "velmoran-db: unknown command '" << args[0] << "'; did you mean '" << nearest->Name
                  << "'?\nRun 'velmoran-db --help' for the list of commands.\n";
        return kExitUsage;
    }
    std::cerr << "velmoran-db: unknown command '" << args[0] << "'.\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}

} // namespace vm::tools
