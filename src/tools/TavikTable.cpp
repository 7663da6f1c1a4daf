#include "TavikTable.h"

#include "PasswordInput.h"

#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/TavikAlias.h"

#include <optional>

namespace vm::tools {

namespace {

struct HeldKey {
    std::filesystem::path Table;
    engine::SecretBuffer Key;
};

std::optional<HeldKey>& Held() {
    static std::optional<HeldKey> held;
    return held;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

} // namespace

std::unique_ptr<engine::Table> OpenTable(const std::filesystem::path& path,
                                         const engine::PasswordPrompt& prompt, engine::OpenMode mode) {
    std::optional<HeldKey>& held = Held();
    if (held && SameFile(held->Table, path)) {
        try {
            return engine::Table::OpenWithKey(path, held->Key, mode);
        } catch (const engine::EngineError& error) {
            if (error.Code() != engine::ErrorCode::WrongPassword)
                throw;
        }
    }
    auto table = engine::Table::Open(path, prompt, mode);
    if (held && SameFile(held->Table, path))
        RenewHeldTableKey(table->Path(), table->Key());
    return table;
}

std::unique_ptr<engine::Table> OpenTable(const std::filesystem::path& path, engine::OpenMode mode) {
    return OpenTable(path, CurrentPasswordPrompt(path), mode);
}

std::unique_ptr<engine::Table> OpenTavikTable() {
    const engine::Session session = engine::Session::Start();
    return OpenTable(engine::TavikTablePath(session));
}

std::unique_ptr<engine::Table> OpenTavikTableAskingOnTerminal(const std::string& stdinUse) {
    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    return OpenTable(path, TerminalPasswordPrompt(path, stdinUse));
}

void HoldTableKey(const std::filesystem::path& table, engine::SecretBuffer key) {
    Held() = HeldKey{table, std::move(key)};
}

void ForgetTableKey() {
    Held().reset();
}

void RenewHeldTableKey(const std::filesystem::path& table, engine::SecretBuffer key) {
    if (Held())
        HoldTableKey(table, std::move(key));
}

} // namespace vm::tools
