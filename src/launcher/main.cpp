// velmoran-launch: what the desktop menu starts. Creates the password table on first use, then
// replaces itself with Velmoran.

#include "FirstUseWindow.h"
#include "Launcher.h"

#include "engine/EngineError.h"
#include "engine/KeyHandoff.h"
#include "engine/ProcessProtection.h"
#include "platform/display/X11Preference.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The table key goes to the program through a pipe it inherits, only the descriptor's number on its
// command line; when no pipe can be made the program simply asks for the password.
[[noreturn]] void ExecProgram(const std::string& program, vm::engine::SecretBuffer tableKey) {
    vm::engine::FileDescriptor keyPipe;
    if (!tableKey.Empty()) {
        try {
            keyPipe = vm::engine::PipeHoldingKey(tableKey);
        } catch (const vm::engine::EngineError&) {
        }
    }
    tableKey = vm::engine::SecretBuffer(); // wiped: the pipe holds it now
    std::string name = "velmoran";
    std::string option = vm::engine::kTableKeyFdOption;
    std::string fd = std::to_string(keyPipe.Get());
    std::vector<char*> argv{name.data()};
    if (keyPipe.Valid()) {
        argv.push_back(option.data());
        argv.push_back(fd.data());
    }
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    const int error = errno;
    QMessageBox::critical(nullptr, QStringLiteral("Velmoran"),
                          QStringLiteral("Velmoran could not be started (%1): %2.")
                              .arg(QString::fromStdString(program), QString::fromLocal8Bit(std::strerror(error))));
    std::exit(EXIT_FAILURE);
}

} // namespace

int main(int argc, char** argv) {
    vm::engine::KeepSecretsInProcess();
    vm::platform::PreferX11(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velmoran"));
    const std::filesystem::path folder = QCoreApplication::applicationDirPath().toStdString();

    std::optional<vm::engine::Session> session;
    try {
        session.emplace(vm::engine::Session::Start());
    } catch (const vm::engine::EngineError&) {
        // An unreadable aliases file: the program reports it in its own error box.
        ExecProgram(vm::launcher::ProgramPath(folder), {});
    }
    vm::launcher::Launcher launcher(*session, folder, ExecProgram);
    const auto window = launcher.Run();
    if (!window)
        return EXIT_SUCCESS;
    return application.exec();
}
