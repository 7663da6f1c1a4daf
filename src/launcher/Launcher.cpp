#include "Launcher.h"

#include "FirstUseWindow.h"

#include "engine/TavikAlias.h"

#include <system_error>
#include <unistd.h>

namespace vm::launcher {

std::string ProgramPath(const std::filesystem::path& launcherFolder) {
    const std::filesystem::path beside = launcherFolder / "velmoran";
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error) && ::access(beside.c_str(), X_OK) == 0)
        return beside.string();
    return "velmoran";
}

Launcher::Launcher(engine::Session& session, std::filesystem::path launcherFolder, StartProgram start,
                   engine::KdfCost cost)
    : FSession(session), FLauncherFolder(std::move(launcherFolder)), FStart(std::move(start)), FCost(cost) {}

std::unique_ptr<FirstUseWindow> Launcher::Run() {
    if (FSession.HasAlias(engine::kTavikAlias)) {
        Start();
        return nullptr;
    }
    // A table left in the default folder by an earlier installation (its aliases file lost) is
    // taken up again rather than refused: the program asks for its password as always.
    const std::filesystem::path dataDir = engine::Session::DefaultDataDir();
    std::error_code error;
    if (std::filesystem::exists(dataDir / engine::kTavikTableFile, error)) {
        FSession.DefineAlias(engine::kTavikAlias, std::filesystem::absolute(dataDir));
        Start();
        return nullptr;
    }
    auto window = std::make_unique<FirstUseWindow>(FSession, dataDir, FCost);
    QObject::connect(window.get(), &QDialog::accepted, [this, created = window.get()] { Start(created->TakeTableKey()); });
    window->show();
    return window;
}

void Launcher::Start(engine::SecretBuffer tableKey) {
    FStart(ProgramPath(FLauncherFolder), std::move(tableKey));
}

} // namespace vm::launcher
