#include "Launcher.h"

#include "FirstUseWindow.h"

#include "engine/AliasFile.h"
#include "engine/EngineError.h"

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

void CreateDefaultTable(engine::Session& session, const std::filesystem::path& dataDir,
                        const engine::SecretBuffer& password, engine::KdfCost cost) {
    const std::filesystem::path dir = std::filesystem::absolute(dataDir);
    engine::CheckAliasFolder(dir);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        throw engine::EngineError(engine::ErrorCode::Storage,
                                  "Could not create the folder " + dir.string() + ": " + error.message() + ".");
    engine::Table::Create(dir / kTableName, password.View(), cost);
    session.DefineAlias(kAlias, dir);
}

Launcher::Launcher(engine::Session& session, std::filesystem::path launcherFolder, StartProgram start,
                   engine::KdfCost cost)
    : FSession(session), FLauncherFolder(std::move(launcherFolder)), FStart(std::move(start)), FCost(cost) {}

std::unique_ptr<FirstUseWindow> Launcher::Run() {
    if (FSession.HasAlias(kAlias)) {
        Start();
        return nullptr;
    }
    // A table left in the default folder by an earlier installation (its aliases file lost) is
    // taken up again rather than refused: the program asks for its password as always.
    const std::filesystem::path dataDir = engine::Session::DefaultDataDir();
    std::error_code error;
    if (std::filesystem::exists(dataDir / kTableName, error)) {
        FSession.DefineAlias(kAlias, std::filesystem::absolute(dataDir));
        Start();
        return nullptr;
    }
    auto window = std::make_unique<FirstUseWindow>(FSession, dataDir, FCost);
    QObject::connect(window.get(), &QDialog::accepted, [this] { Start(); });
    window->show();
    return window;
}

void Launcher::Start() {
    FStart(ProgramPath(FLauncherFolder));
}

} // namespace vm::launcher
