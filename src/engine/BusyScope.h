#pragma once
// Calls the caller's busy hooks around slow work (key derivation); End runs also when the work throws.

#include "Table.h"

namespace vm::engine {

class BusyScope {
public:
    explicit BusyScope(const BusyHooks& hooks) : FHooks(hooks) {
        if (FHooks.Begin)
            FHooks.Begin();
    }
    ~BusyScope() {
        if (FHooks.End)
            FHooks.End();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const BusyHooks& FHooks;
};

} // namespace vm::engine
