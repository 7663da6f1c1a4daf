// velmoran-launch: what the desktop menu starts. Creates the password table on first use, then
// replaces itself with Velmoran.

#include "FirstUseWindow.h"
#include "Launcher.h"

#include "engine/EngineError.h"
#include "engine/ProcessProtection.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

[[noreturn]] void ExecProgram(const std::string& program) {
    char name[] = "velmoran";
    char* const argv[] = {name, nullptr};
    ::execvp(program.c_str(), argv);
    const int error = errno;
    QMessageBox::critical(nullptr, QStringLiteral("Velmoran"),
                          QStringLiteral("Velmoran could not be started (%1): %2.")
                              .arg(QString::fromStdString(program), QString::fromLocal8Bit(std::strerror(error))));
    std::exit(EXIT_FAILURE);
}

} // namespace

int main(int argc, char** argv) {
    vm::engine::KeepSecretsInProcess();
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velmoran"));
    const std::filesystem::path folder = QCoreApplication::applicationDirPath().toStdString();

    std::optional<vm::engine::Session> session;
    try {
        session.emplace(vm::engine::Session::Start());
    } catch (const vm::engine::EngineError&) {
        // An unreadable aliases file: the program reports it in its own error box.
        ExecProgram(vm::launcher::ProgramPath(folder));
    }
    vm::launcher::Launcher launcher(*session, folder, ExecProgram);
    const auto window = launcher.Run();
    if (!window)
        return EXIT_SUCCESS;
    return application.exec();
}
