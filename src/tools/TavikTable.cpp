#include "TavikTable.h"

#include "PasswordInput.h"

#include "engine/Session.h"
#include "engine/TavikAlias.h"

namespace vm::tools {

std::unique_ptr<engine::Table> OpenTavikTable() {
    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    return engine::Table::Open(path, CurrentPasswordPrompt(path));
}

std::unique_ptr<engine::Table> OpenTavikTableAskingOnTerminal(const std::string& stdinUse) {
    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    return engine::Table::Open(path, TerminalPasswordPrompt(path, stdinUse));
}

} // namespace vm::tools
