// velmoran-db's side of the KDBX formats: it carries none of their code and hands a command that
// names --kdbx to velmoran-db-kdbx. That program lies beside velmoran-db in the build tree, and in
// the installation's libexec folder once installed.

#include "KdbxFormats.h"

#include "engine/EngineError.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>
#include <unistd.h>

namespace vm::tools {

namespace {

constexpr const char* kKdbxProgram = "velmoran-db-kdbx";

bool NamesKdbx(char** argv) {
    if (argv[0] == nullptr || argv[1] == nullptr)
        return false;
    const std::string_view command = argv[1];
    if (command != "import" && command != "export")
        return false;
    // Any argument spelled so is enough: the other program runs the same command line to the
    // same end, so handing over one that only names a file "--kdbx" does no harm.
    for (char** arg = argv + 2; *arg != nullptr; ++arg)
        if (std::string_view(*arg) == "--kdbx")
            return true;
    return false;
}

// Found from this program's own file, never from PATH or the environment.
std::filesystem::path KdbxProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw engine::EngineError(engine::ErrorCode::EngineStart,
                                  "Cannot find where velmoran-db is installed: " + error.message() + ".");
    const std::filesystem::path beside = self.parent_path() / kKdbxProgram;
    const std::filesystem::path installed =
        (self.parent_path() / VELMORAN_LIBEXEC_FROM_BIN / kKdbxProgram).lexically_normal();
    for (const std::filesystem::path& candidate : {beside, installed})
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    throw engine::EngineError(engine::ErrorCode::EngineStart,
                              std::string("KDBX files are read and written by ") + kKdbxProgram +
                                  ", which is not installed (looked for " + beside.string() + " and " +
                                  installed.string() + "). Install Velmoran again.");
}

[[noreturn]] void KdbxOnlyOnTheCommandLine() {
    throw engine::EngineError(engine::ErrorCode::EngineStart,
                              std::string("KDBX files are read and written by ") + kKdbxProgram +
                                  ": run this command as 'velmoran-db import --kdbx …' or "
                                  "'velmoran-db export --kdbx …' on its own.");
}

} // namespace

void HandKdbxCommandOver(char** argv) {
    if (!NamesKdbx(argv))
        return;
    const std::filesystem::path program = KdbxProgram();
    std::cout.flush();
    ::execv(program.c_str(), argv);
    throw engine::EngineError(engine::ErrorCode::EngineStart,
                              "Cannot start " + program.string() + ": " + std::strerror(errno) + ".");
}

void ImportKdbx(const std::filesystem::path&, const std::optional<std::string>&, import::ImportOptions, ImportSettings,
                const ImportReport&) {
    KdbxOnlyOnTheCommandLine();
}

std::int64_t WriteKdbx(engine::Table&, std::ostream&, const std::filesystem::path&, const KdbxExportChoice&) {
    KdbxOnlyOnTheCommandLine();
}

} // namespace vm::tools
