// velmoran-db: the administration tool of Velmoran's password table.

#include "CommandLine.h"
#include "CommandTable.h"
#include "KdbxFormats.h"

#include "engine/EngineError.h"
#include "engine/ProcessProtection.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vm::engine::KeepSecretsInProcess();
    // A KDBX import or export runs in the program that carries that code, before anything is asked.
    try {
        vm::tools::HandKdbxCommandOver(argv);
    } catch (const vm::engine::EngineError& error) {
        std::cerr << "velmoran-db " << argv[1] << ": " << error.what() << "\n";
        return vm::tools::kExitFailed;
    }
    return vm::tools::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
