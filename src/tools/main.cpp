// velmoran-db: the administration tool of Velmoran's password table.

#include "CommandLine.h"

#include "engine/ProcessProtection.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    vm::engine::KeepSecretsInProcess();
    return vm::tools::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
