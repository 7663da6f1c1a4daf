/*
 * Runs other clients' X tools as child processes and turns their text output into a window's
 * properties, frame extents, outer rectangle and map state. RunTool waits in a local event loop
 * rather than a blocking wait, so the program under test keeps answering the tool's requests.
 * WindowProperty and IsViewable each call RunTool once, FrameExtents parses WindowProperty, and
 * OuterGeometry combines FrameExtents with xwininfo's client rectangle.
 */
#include "DesktopTools.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

ToolResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The loop ends on finish, on an error such as a failed start, or after 10 seconds, whichever
    // comes first.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    // A null array writes nothing and leaves stdin open; any other input, even empty, is written
    // and then stdin is closed.
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    // A failed start can already leave the process not running, and then there is nothing to wait
    // for.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Still running after the timeout: the tool is killed and the default result, exit code -1
    // with empty output, is returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    ToolResult result;
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Output = process.readAllStandardOutput();
    return result;
}

QString WindowProperty(WId window, const QString& property) {
    const QString output = QString::fromUtf8(RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property}).Output);
    // "NAME(TYPE) = value", or "NAME(TYPE): window id # 0x..." for a window, or "NAME:  not found."
    if (output.contains(QLatin1String("not found")))
        return {};
    const int equals = output.indexOf(QLatin1Char('='));
    // For "NAME(CARDINAL) = 2, 2, 30, 2" this gives "2, 2, 30, 2"; with no '=' the text after the
    // first ':' is taken.
    return output.mid(equals >= 0 ? equals + 1 : output.indexOf(QLatin1Char(':')) + 1).trimmed();
}

QList<int> FrameExtents(WId window) {
    QList<int> extents;
    for (const QString& part : WindowProperty(window, QStringLiteral("_NET_FRAME_EXTENTS")).split(QLatin1Char(',')))
        if (bool ok = false; part.trimmed().toInt(&ok), ok)
            extents << part.trimmed().toInt();
    // Anything other than exactly four numbers counts as having no extents.
    return extents.size() == 4 ? extents : QList<int>{};
}

namespace {
int InfoValue(const QString& info, const QString& label) {
    const QRegularExpression pattern(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)"));
    const auto match = pattern.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
} // namespace

QRect OuterGeometry(WId window) {
    const QList<int> frame = FrameExtents(window);
    if (frame.isEmpty())
        return {};
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}).Output);
    const QRect client(InfoValue(info, QStringLiteral("Absolute upper-left X")), InfoValue(info, QStringLiteral("Absolute upper-left Y")),
                       InfoValue(info, QStringLiteral("Width")), InfoValue(info, QStringLiteral("Height")));
    // The extents are ordered left, right, top, bottom. A client at (100,50) sized 200x100 with
    // extents 2,2,30,2 becomes (98,20) sized 204x134.
    return client.adjusted(-frame[0], -frame[2], frame[1], frame[3]);
}

bool IsViewable(WId window) {
    const QByteArray info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}).Output;
    return info.contains("Map State: IsViewable");
}
