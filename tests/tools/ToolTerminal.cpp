#include "ToolTerminal.h"

#include "ToolHome.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace tools::test {

ToolTerminal::ToolTerminal(const ToolHome& home, const QStringList& args) {
    // Everything the child needs is made before the fork: between fork and exec only exec runs.
    std::vector<std::string> words{qEnvironmentVariable("VELMORAN_DB").toStdString()};
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    std::vector<std::string> environment{"XDG_CONFIG_HOME=" + home.ConfigHome().toStdString(),
                                         "XDG_DATA_HOME=" + home.DataHome().toStdString(),
                                         "HOME=" + home.Path("").toStdString()};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    FChild = ::forkpty(&FTerminal, nullptr, nullptr, nullptr);
    if (FChild == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

ToolTerminal::~ToolTerminal() {
    if (FChild > 0 && !Ended()) {
        ::kill(FChild, SIGKILL);
        ::waitpid(FChild, &FStatus, 0);
    }
    if (FHeld >= 0)
        ::close(FHeld);
    if (FTerminal >= 0)
        ::close(FTerminal);
}

bool ToolTerminal::Read(int ms) {
    if (FTerminal < 0)
        return false;
    pollfd ready{FTerminal, POLLIN, 0};
    if (::poll(&ready, 1, ms) < 0)
        return false;
    if (!(ready.revents & (POLLIN | POLLHUP)))
        return true;
    char buffer[4096];
    const ssize_t got = ::read(FTerminal, buffer, sizeof buffer);
    if (got <= 0)
        return false; // the tool ended and the terminal closed
    FOutput.append(buffer, got);
    return true;
}

void ToolTerminal::Type(const QByteArray& keys) {
    (void)!::write(FTerminal, keys.constData(), static_cast<std::size_t>(keys.size()));
}

void ToolTerminal::KeepOpen() {
    if (FHeld < 0 && FTerminal >= 0)
        FHeld = ::open(::ptsname(FTerminal), O_RDWR | O_NOCTTY);
}

bool ToolTerminal::Echoing() const {
    termios mode{};
    const int fd = FHeld >= 0 ? FHeld : FTerminal;
    return fd >= 0 && ::tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

bool ToolTerminal::Ended() {
    if (!FEnded && FChild > 0)
        FEnded = ::waitpid(FChild, &FStatus, WNOHANG) == FChild;
    return FEnded;
}

bool ToolTerminal::Finish(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!Ended() && clock.elapsed() < ms)
        QThread::msleep(10);
    if (Ended() || FChild <= 0)
        return FEnded;
    ::kill(FChild, SIGKILL);
    ::waitpid(FChild, &FStatus, 0);
    FEnded = true;
    return false;
}

} // namespace tools::test
