#pragma once
// Which of Qt's platforms the windows use. Wayland does not let a program place its windows, and
// Velmoran's windows and dialogs have their designed places; so where an X display is there too
// (XWayland under a Wayland desktop) they go to X11. A platform the user chose is kept.

namespace vm::platform {

// Called before the application object: sets QT_QPA_PLATFORM to "xcb" when DISPLAY is set, with
// Wayland as the fallback ("xcb;wayland") when WAYLAND_DISPLAY is set as well, so a dead X display
// still leaves a window. Changes nothing when QT_QPA_PLATFORM is set or the command line has
// -platform (or --platform). Programs started from here inherit the choice.
void PreferX11(int argc, char** argv);

} // namespace vm::platform
