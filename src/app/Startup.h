#pragma once
// The program's entry and window set: title, the five windows in order, the message loop, and one
// error box for a start-up that fails.

class TApplication;

namespace Startup {
// Takes `--table-key-fd N` off the command line, before Qt reads it: the descriptor of a pipe with
// the table key from the launcher, which the first open of the table then uses instead of asking.
// A descriptor that holds no key is ignored, and the password is asked as always.
void TakeHandedKey(int& argc, char** argv);
// Steps 1-4 of starting: initialise, title, create the windows. On failure the error box shows the
// message, every window created so far is discarded, and the result is false.
bool CreateWindowSet(TApplication& application);
// Discards the window set (the table closes with the main window, posting nothing), so that another
// can be created on the same application object.
void DestroyWindowSet(TApplication& application);
// The whole program on an application object: start-up, then the message loop until the main
// window closes. Always returns 0.
int Run(TApplication& application);
} // namespace Startup
