/*
 * Chooses xcb through QT_QPA_PLATFORM when an X display is present and no platform was already
 * chosen by variable or command-line argument.
 */
#include "X11Preference.h"

#include <cstdlib>
#include <string_view>

namespace vm::platform {

namespace {

// An empty value counts as unset, so DISPLAY set to an empty string means no X display.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

void PreferX11(int argc, char** argv) {
    if (Set("QT_QPA_PLATFORM") || !Set("DISPLAY"))
        return;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            return;
    }
    ::setenv("QT_QPA_PLATFORM", Set("WAYLAND_DISPLAY") ? "xcb;wayland" : "xcb", 1);
}

} // namespace vm::platform
