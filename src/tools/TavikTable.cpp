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

} // namespace vm::tools
