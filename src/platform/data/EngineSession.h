#pragma once
// The one engine session of the process: started at the first table open, kept until exit.

#include "engine/Session.h"

class EngineSession {
public:
    static vm::engine::Session& Get();
    // Forgets the session, so the next open starts the engine again (tests change the configuration).
    static void Reset();
};
