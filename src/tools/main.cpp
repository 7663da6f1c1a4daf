// velmoran-db: the administration tool of Velmoran's password table.

#include "CommandTable.h"

#include "engine/EngineError.h"
#include "engine/ProcessProtection.h"

#include <cstdio>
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

} // namespace

int main(int argc, char** argv) {
    using namespace vm::tools;
    vm::engine::KeepSecretsInProcess();
    const std::vector<std::string> args(argv + 1, argv + argc);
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
    std::cerr << "velmoran-db: unknown command '" << args[0] << "'.\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}
