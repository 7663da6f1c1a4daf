#pragma once
// What the desktop entry starts: Velmoran at once when the alias Tavik is defined, otherwise first
// the window that creates the table. The program itself only ever opens the table.

#include "engine/SecretBuffer.h"
#include "engine/Session.h"
#include "engine/Table.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vm::launcher {

class FirstUseWindow;

// Replaces the process with the program; returns only where a test stands in for it. `tableKey` is
// the key of the table the first-use window just created, for the program to open it without
// asking again; empty when the program asks for the password itself.
using StartProgram = std::function<void(const std::string& program, engine::SecretBuffer tableKey)>;

// The program beside the launcher when it is there and executable (an installation's bin folder),
// else its bare name, for the search of PATH.
std::string ProgramPath(const std::filesystem::path& launcherFolder);

class Launcher {
public:
    Launcher(engine::Session& session, std::filesystem::path launcherFolder, StartProgram start,
             engine::KdfCost cost = engine::KdfCost::Default());

    // Starts the program when its table is known (and returns nothing); otherwise shows the
    // first-use window, which starts the program once it has created the table.
    std::unique_ptr<FirstUseWindow> Run();

private:
    void Start(engine::SecretBuffer tableKey = {});

    engine::Session& FSession;
    std::filesystem::path FLauncherFolder;
    StartProgram FStart;
    engine::KdfCost FCost;
};

} // namespace vm::launcher
