#include "EngineSession.h"

#include <optional>

namespace {
std::optional<vm::engine::Session>& Instance() {
    static std::optional<vm::engine::Session> session;
    return session;
}
} // namespace

vm::engine::Session& EngineSession::Get() {
    if (!Instance())
        Instance() = vm::engine::Session::Start();
    return *Instance();
}

void EngineSession::Reset() { Instance().reset(); }
