#pragma once
// The one engine session of the process: started at the first table open, kept until exit.

#include "engine/SecretBuffer.h"
#include "engine/Session.h"

#include <optional>

class EngineSession {
public:
    static vm::engine::Session& Get();
    // Forgets the session, so the next open starts the engine again (tests change the configuration).
    static void Reset();
    // A table key the program that started this one handed over (the launcher, having just created
    // the table): the first table open tries it instead of asking. Taking it leaves none behind.
    static void HoldHandedKey(vm::engine::SecretBuffer key);
    static std::optional<vm::engine::SecretBuffer> TakeHandedKey();
};
