/*
 * Starts the forgetfs daemon on a mount point and talks to it through its standard input and
 * output, one command line and one answer line at a time. The constructor waits for the daemon's
 * "mounted" line. Send writes a command and reads lines until it gets a reply that is not an armed
 * cut's report; any such report is kept in FFired for WaitForCut. Arm and Restore clear that kept
 * report first, so it always belongs to the current arming. The destructor closes the daemon's
 * input so it unmounts.
 */
#include "ForgetFs.h"

#include <QElapsedTimer>

#include <sys/mount.h>

namespace powercut {

namespace {
// Each read of one answer line waits up to 30 seconds, including the wait for "mounted" at start.
constexpr int kAnswerMs = 30000;
}

QString ModeName(CutMode mode) {
    switch (mode) {
    case CutMode::Clean:
        return QStringLiteral("clean");
    case CutMode::Torn:
        return QStringLiteral("torn");
    case CutMode::Scatter:
        return QStringLiteral("scatter");
    case CutMode::Namespace:
        return QStringLiteral("namespace");
    case CutMode::Garbage:
        return QStringLiteral("garbage");
    }
    return {};
}

ForgetFs::ForgetFs(const QString& mountPoint) : FMountPoint(mountPoint) {
    // Tests built in another folder are told where it is.
    const QString program = qEnvironmentVariable(
        "VELMORAN_FORGETFS", qEnvironmentVariable("VELMORAN_TEST_BIN") + QStringLiteral("/forgetfs"));
    FDaemon.start(program, {mountPoint});
    if (!FDaemon.waitForStarted()) {
        FFailure = program + QStringLiteral(": ") + FDaemon.errorString();
        return;
    }
    const std::optional<QString> first = ReadLine(kAnswerMs);
    // Anything other than exactly "mounted" within the wait, or no line at all, leaves FMounted
    // false and the reason in FFailure.
    FMounted = first && *first == QStringLiteral("mounted");
    if (!FMounted)
        FFailure = QStringLiteral("forgetfs did not mount %1: %2").arg(mountPoint, first.value_or("no answer"));
}

ForgetFs::~ForgetFs() {
    if (FDaemon.state() == QProcess::NotRunning)
        return;
    // End of its input unmounts it; a daemon that does not go is killed and its mount let go.
    FDaemon.closeWriteChannel();
    // If the daemon does not end within 20 seconds, it is killed and the mount is detached, so the
    // folder is not left mounted with no server behind it.
    if (!FDaemon.waitForFinished(20000)) {
        FDaemon.kill();
        FDaemon.waitForFinished(5000);
        ::umount2(FMountPoint.toLocal8Bit().constData(), MNT_DETACH);
    }
}

QString ForgetFs::Diagnostics() {
    return FFailure + QString::fromLocal8Bit(FDaemon.readAllStandardError());
}

std::optional<QString> ForgetFs::ReadLine(int ms) {
    QElapsedTimer clock;
    clock.start();
    // A ready read can bring part of a line, so the loop goes on until a whole line arrives, the
    // daemon ends, or the time runs out.
    for (;;) {
        if (FDaemon.canReadLine())
            return QString::fromUtf8(FDaemon.readLine()).trimmed();
        if (FDaemon.state() == QProcess::NotRunning)
            return std::nullopt;
        // Even with no time left, take in what the pipe already holds.
        const qint64 left = std::max<qint64>(0, ms - clock.elapsed());
        if (!FDaemon.waitForReadyRead(static_cast<int>(left)) && clock.elapsed() >= ms)
            return FDaemon.canReadLine() ? std::optional<QString>(QString::fromUtf8(FDaemon.readLine()).trimmed())
                                         : std::nullopt;
    }
}

// "cut 7 fsync /a b" gives Count 7 and Operation "fsync /a b": the words from the third on are
// joined again. A Count that is not a number gives nullopt.
std::optional<CutReport> ForgetFs::ParseCut(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '));
    if (words.size() < 3 || words[0] != QStringLiteral("cut"))
        return std::nullopt;
    bool ok = false;
    CutReport report;
    report.Count = words[1].toULongLong(&ok);
    report.Operation = words.mid(2).join(QLatin1Char(' '));
    return ok ? std::optional<CutReport>(report) : std::nullopt;
}

// Sends a command and returns its answer. A cut that an armed count fired meanwhile is kept for
// WaitForCut: its line names a file operation, the answer to "cut" names the command.
QString ForgetFs::Send(const QString& command) {
    FDaemon.write((command + QLatin1Char('\n')).toUtf8());
    FDaemon.waitForBytesWritten(kAnswerMs);
    for (;;) {
        const std::optional<QString> line = ReadLine(kAnswerMs);
        if (!line)
            return QStringLiteral("error no answer to '%1'").arg(command);
        const auto cut = ParseCut(*line);
        // A "cut" command is answered with "cut N command", which is returned here. Any other cut
        // line is an armed cut that fired during this exchange.
        if (cut && cut->Operation != QStringLiteral("command")) {
            FFired = cut;
            continue;
        }
        return *line;
    }
}

bool ForgetFs::Arm(std::uint64_t nth, CutMode mode, std::uint32_t seed, bool arriving) {
    FFired.reset();
    return Send(QStringLiteral("arm %1 %2 %3%4")
                    .arg(nth)
                    .arg(ModeName(mode))
                    .arg(seed)
                    .arg(arriving ? QStringLiteral(" arriving") : QString())) == QStringLiteral("armed");
}

bool ForgetFs::SetSector(int bytes) {
    // The daemon echoes "sector BYTES" only for 512 or 4096.
    return Send(QStringLiteral("sector %1").arg(bytes)) == QStringLiteral("sector %1").arg(bytes);
}

std::optional<CutReport> ForgetFs::CutNow(CutMode mode, std::uint32_t seed) {
    // With the power already off, the answer is an error line, which ParseCut turns into nullopt.
    return ParseCut(Send(QStringLiteral("cut %1 %2").arg(ModeName(mode)).arg(seed)));
}

std::optional<CutReport> ForgetFs::WaitForCut(int ms) {
    QElapsedTimer clock;
    clock.start();
    // Returns at once if Send already kept a fired cut. Lines that are not cut reports leave
    // FFired empty, and the loop reads again with whatever time is left.
    while (!FFired) {
        const std::optional<QString> line = ReadLine(static_cast<int>(std::max<qint64>(0, ms - clock.elapsed())));
        if (!line)
            break;
        FFired = ParseCut(*line);
    }
    return FFired;
}

bool ForgetFs::Restore() {
    FFired.reset();
    return Send(QStringLiteral("restore")) == QStringLiteral("restored");
}

std::uint64_t ForgetFs::Count() {
    const QString answer = Send(QStringLiteral("count"));
    // "count 12" gives 12. An error answer also gives 0.
    return answer.startsWith(QStringLiteral("count ")) ? answer.mid(6).toULongLong() : 0;
}

QString ForgetFs::Stats() {
    return Send(QStringLiteral("stats"));
}

} // namespace powercut
