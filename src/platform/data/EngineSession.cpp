/*
 * Holds the process's one engine session and one handed key in function-local statics, each
 * created empty at first use and kept until exit.
 */
#include "EngineSession.h"

#include <optional>

namespace {
std::optional<vm::engine::Session>& Instance() {
    static std::optional<vm::engine::Session> session;
    return session;
}

std::optional<vm::engine::SecretBuffer>& HandedKey() {
    static std::optional<vm::engine::SecretBuffer> key;
    return key;
}
} // namespace

vm::engine::Session& EngineSession::Get() {
    // If Start throws, nothing is stored, so the next Get tries to start the engine again.
    if (!Instance())
        Instance() = vm::engine::Session::Start();
    return *Instance();
}

void EngineSession::Reset() { Instance().reset(); }

void EngineSession::HoldHandedKey(vm::engine::SecretBuffer key) { HandedKey() = std::move(key); }

std::optional<vm::engine::SecretBuffer> EngineSession::TakeHandedKey() {
    // A moved-from optional still holds a (moved-from) key, so the reset is what makes a second
    // take return nothing.
    std::optional<vm::engine::SecretBuffer> key = std::move(HandedKey());
    HandedKey().reset();
    return key;
}
