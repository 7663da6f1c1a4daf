// Under a Wayland compositor with XWayland, as Debian's default desktop runs: the window goes to X11
// (XWayland) by itself, and a password copied from the Password field or put there by
// `velmoran-db clip` reaches a Wayland client (wl-paste) and is gone from it after the delay.

#include "AppFixture.h"
#include "DesktopTools.h"
#include "platform/data/TDBEdit.h"
#include "platform/display/X11Preference.h"
#include "platform/forms/SecretClipboard.h"
#include "ui/Password.h"

#include <QGuiApplication>
#include <QProcess>

namespace {
const QString kTablePassword = QStringLiteral("wayland-table-1187");
const QString kRecordPassword = QStringLiteral("Wl-Secret-Pw-93");
constexpr std::chrono::milliseconds kDelay{3000};
constexpr int kPastDelay = 3000 + 1500;

// What a Wayland client pastes now; empty when the clipboard holds nothing.
QString WaylandClipboard() {
    const ToolResult read = RunTool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    return read.ExitCode == 0 ? QString::fromUtf8(read.Output) : QString();
}
} // namespace

class WaylandClipboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SecretClipboard::SetClearDelayForTesting(kDelay); }
    void init();
    void cleanup() { FFixture.reset(); }
    void windowIsOnXWayland();
    void passwordCopyReachesWaylandAndLeaves_data();
    void passwordCopyReachesWaylandAndLeaves();
    void clipReachesWaylandAndLeaves();

private:
    std::unique_ptr<AppFixture> FFixture;
};

void WaylandClipboardTest::init() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "alpha.example", "ann", kRecordPassword.toStdString())},
                          kTablePassword.toStdString());
    FFixture->Dialogs.Passwords = {kTablePassword};
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void WaylandClipboardTest::windowIsOnXWayland() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // An X window of XWayland that weston's window manager maps: another X client finds it.
    QVERIFY(IsViewable(Form1->winId()));
    QCOMPARE(Form1->DBEdit4->text(), kRecordPassword);
}

void WaylandClipboardTest::passwordCopyReachesWaylandAndLeaves_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+C") << int(Qt::Key_C);
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert);
}

void WaylandClipboardTest::passwordCopyReachesWaylandAndLeaves() {
    QFETCH(int, key);
    TDBEdit* password = Form1->DBEdit4;
    password->setFocus();
    password->selectAll();
    QTest::keyClick(password, Qt::Key(key), Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(WaylandClipboard(), kRecordPassword, 2500);
    QTRY_COMPARE_WITH_TIMEOUT(WaylandClipboard(), QString(), kPastDelay + 5000);
}

void WaylandClipboardTest::clipReachesWaylandAndLeaves() {
    QProcess clip;
    clip.start(qEnvironmentVariable("VELMORAN_DB"),
               {QStringLiteral("clip"), QStringLiteral("alpha"), QStringLiteral("3")});
    QVERIFY(clip.waitForStarted());
    clip.write((kTablePassword + QLatin1Char('\n')).toUtf8());
    clip.closeWriteChannel();
    // Read once the tool says it copied, as a user pastes: without a data-control protocol every
    // wl-paste and wl-copy takes the focus for a moment, and a paste polled while the tool copies
    // takes it from the copy.
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += clip.readAllStandardOutput()).contains("Copied the password"),
                              clip.readAllStandardError().constData(), 20000);
    QCOMPARE(WaylandClipboard(), kRecordPassword);
    QTRY_VERIFY_WITH_TIMEOUT(clip.state() == QProcess::NotRunning, 15000);
    QVERIFY2(clip.exitStatus() == QProcess::NormalExit && clip.exitCode() == 0,
             clip.readAllStandardError().constData());
    QCOMPARE(WaylandClipboard(), QString());
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "run under tests/wayland/with-weston: no Wayland compositor with XWayland\n");
        return 1;
    }
    // As the program's own start chooses its platform.
    vm::platform::PreferX11(argc, argv);
    TApplication app(argc, argv);
    WaylandClipboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland_clipboard.moc"
