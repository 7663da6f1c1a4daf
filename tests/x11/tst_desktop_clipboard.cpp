// The clipboard as other programs see it, read with xclip: a password copied or cut out of the
// Password field is marked for clipboard managers and gone after the delay, unless something else
// was copied meanwhile; copies from the other fields stay as before. A middle-button paste of the
// X selection must fit the field whole. No password is left in a file of the test's folders.

#include "AppFixture.h"
#include "ContextMenu.h"
#include "DesktopTools.h"
#include "support/FilesHolding.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "platform/forms/Beep.h"
#include "platform/forms/SecretClipboard.h"
#include "ui/Password.h"

#include <QClipboard>
#include <QDir>
#include <QPushButton>

namespace {
// The table and its lock file are the user's own; no other file may hold a password.
const QStringList kTableFiles{QStringLiteral("Tavik.DB"), QStringLiteral("Tavik.DB.lck")};
const QString kTablePassword = QStringLiteral("table-secret-2203");
const QString kRecordPassword = QStringLiteral("S3cret-Pw-42");
// Shortened through the test hook; long enough for the reads right after a copy.
constexpr std::chrono::milliseconds kDelay{3000};
constexpr int kPastDelay = 3000 + 1500;

ToolResult ReadClipboard(const QString& target = QStringLiteral("UTF8_STRING"),
                         const QString& selection = QStringLiteral("clipboard")) {
    return RunTool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection,
                                             QStringLiteral("-t"), target});
}

// The X primary selection, which a middle-button click pastes in any program.
ToolResult ReadPrimary(const QString& target = QStringLiteral("UTF8_STRING")) {
    return ReadClipboard(target, QStringLiteral("primary"));
}

bool PrimaryMarkedSecret() {
    return ReadPrimary(QStringLiteral("TARGETS")).Output.contains("x-kde-passwordManagerHint") &&
           ReadPrimary(QStringLiteral("x-kde-passwordManagerHint")).Output == "secret";
}

// Selects text in a field the way the row names, leaving the clipboard alone.
QString SelectIn(TDBEdit* field, const QString& how) {
    field->setFocus();
    field->home(false);
    if (how == "Ctrl+A") {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    } else if (how == "Shift+End") {
        QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
    } else if (how == "Shift+Right") {
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
    } else if (how == "double click") {
        QTest::mouseDClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(6, field->height() / 2));
    } else if (how == "mouse drag") {
        QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(3, field->height() / 2));
        QTest::mouseMove(field, QPoint(field->width() - 3, field->height() / 2));
        QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 3, field->height() / 2));
    }
    return field->selectedText();
}

QString ClipboardText() {
    const ToolResult read = ReadClipboard();
    return read.ExitCode == 0 ? QString::fromUtf8(read.Output) : QString();
}

bool ClipboardMarkedSecret() {
    return ReadClipboard(QStringLiteral("TARGETS")).Output.contains("x-kde-passwordManagerHint") &&
           ReadClipboard(QStringLiteral("x-kde-passwordManagerHint")).Output == "secret";
}

// Another program takes the clipboard, as a copy in a browser or terminal does. It answers one
// request and then leaves.
void CopyInAnotherProgram(const QString& text) {
    QCOMPARE(RunTool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-loops"),
                                                QStringLiteral("1")},
                     text.toUtf8())
                 .ExitCode,
             0);
}

void Press(TNavigateBtn button) { QTest::mouseClick(Form1->DBNavigator1->Button(button), Qt::LeftButton); }

// Copies or cuts the whole text of a field the way the row names.
void TakeOut(TDBEdit* field, const QString& how) {
    field->setFocus();
    field->selectAll();
    if (how == "Ctrl+C")
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    else if (how == "Ctrl+Insert")
        QTest::keyClick(field, Qt::Key_Insert, Qt::ControlModifier);
    else if (how == "Ctrl+X")
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    else if (how == "Shift+Delete")
        QTest::keyClick(field, Qt::Key_Delete, Qt::ShiftModifier);
    else if (how == "menu Copy")
        QVERIFY(ChooseFromContextMenu(field, QStringLiteral("Copy")));
    else if (how == "menu Cut")
        QVERIFY(ChooseFromContextMenu(field, QStringLiteral("Cut")));
}
} // namespace

class DesktopClipboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void passwordLeavesTheClipboard_data();
    void passwordLeavesTheClipboard();
    void laterCopyIsLeftAlone_data();
    void laterCopyIsLeftAlone();
    void otherFieldsCopyAsBefore_data();
    void otherFieldsCopyAsBefore();
    void middleButtonPasteMustFit();
    void selectedPasswordLeavesThePrimarySelection_data();
    void selectedPasswordLeavesThePrimarySelection();
    void otherFieldsSelectAsBefore();

private:
    std::unique_ptr<AppFixture> FFixture;
};

void DesktopClipboardTest::initTestCase() { SecretClipboard::SetClearDelayForTesting(kDelay); }

void DesktopClipboardTest::init() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "alpha.example", "ann", kRecordPassword.toStdString())}, kTablePassword.toStdString());
    FFixture->Dialogs.Passwords = {kTablePassword};
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void DesktopClipboardTest::cleanup() {
    // Whatever a row left pending is dropped, as closing the window drops it.
    const QString folder = FFixture->BaseDir();
    FFixture.reset();
    for (const QString& place : {folder, QDir::homePath()}) {
        const QStringList leaks = FilesHolding(place, InFiles({kTablePassword, kRecordPassword}), kTableFiles);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }
}

void DesktopClipboardTest::passwordLeavesTheClipboard_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"Ctrl+C", "Ctrl+Insert", "Ctrl+X", "Shift+Delete", "menu Copy", "menu Cut"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void DesktopClipboardTest::passwordLeavesTheClipboard() {
    QFETCH(QString, how);
    TakeOut(Form1->DBEdit4, how);
    QCOMPARE(ClipboardText(), kRecordPassword);
    QVERIFY2(ClipboardMarkedSecret(), "no x-kde-passwordManagerHint: secret on the copy");
    // Gone by itself after the delay: another program finds nothing to paste. The clipboard is
    // emptied, not let go, so nothing that keeps the last text offered can bring it back.
    QTRY_COMPARE_WITH_TIMEOUT(ClipboardText(), QString(), kPastDelay + 5000);
    QVERIFY(!ClipboardMarkedSecret());
    // Only the clipboard changed: a cut still took the text out of the field, a copy left it.
    QCOMPARE(Form1->DBEdit4->text(), how.contains("Cut") || how == "Ctrl+X" || how == "Shift+Delete" ? QString() : kRecordPassword);
}

void DesktopClipboardTest::laterCopyIsLeftAlone_data() {
    QTest::addColumn<QString>("copiedLater");
    QTest::newRow("in another program") << "elsewhere";
    QTest::newRow("from the user name field") << "field";
}

void DesktopClipboardTest::laterCopyIsLeftAlone() {
    QFETCH(QString, copiedLater);
    TakeOut(Form1->DBEdit4, QStringLiteral("Ctrl+C"));
    QCOMPARE(ClipboardText(), kRecordPassword);
    QString expected;
    if (copiedLater == "elsewhere") {
        expected = QStringLiteral("a link copied in the browser");
        CopyInAnotherProgram(expected);
    } else {
        expected = QStringLiteral("ann");
        TakeOut(Form1->DBEdit3, QStringLiteral("Ctrl+C"));
    }
    QTest::qWait(kPastDelay);
    QCOMPARE(ClipboardText(), expected);
}

void DesktopClipboardTest::otherFieldsCopyAsBefore_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("website") << "DBEdit2" << "alpha.example";
    QTest::newRow("user name") << "DBEdit3" << "ann";
}

void DesktopClipboardTest::otherFieldsCopyAsBefore() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    TakeOut(Form1->findChild<TDBEdit*>(field), QStringLiteral("Ctrl+C"));
    QCOMPARE(ClipboardText(), text);
    QVERIFY(!ReadClipboard(QStringLiteral("TARGETS")).Output.contains("x-kde-passwordManagerHint"));
    QTest::qWait(kPastDelay);
    QCOMPARE(ClipboardText(), text);
}

void DesktopClipboardTest::middleButtonPasteMustFit() {
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    TDBEdit* site = Form1->DBEdit2;
    Press(nbEdit);
    QCOMPARE(Form1->Table1->State(), dsEdit);
    // Selected in another program: 18 characters more than the website's 13 make 31.
    QGuiApplication::clipboard()->setText(QString(18, QLatin1Char('m')), QClipboard::Selection);
    const int beeps = MessageBeepCount();
    QTest::mouseClick(site, Qt::MiddleButton, Qt::NoModifier, site->rect().center());
    QCOMPARE(site->text(), QStringLiteral("alpha.example"));
    QCOMPARE(MessageBeepCount(), beeps + 1);
    QVERIFY(!Form1->Table1->Modified());
    // One character fewer fits and goes in whole.
    QGuiApplication::clipboard()->setText(QString(17, QLatin1Char('m')), QClipboard::Selection);
    QTest::mouseClick(site, Qt::MiddleButton, Qt::NoModifier, site->rect().center());
    QCOMPARE(site->text().size(), 30);
    QCOMPARE(MessageBeepCount(), beeps + 1);
}

void DesktopClipboardTest::selectedPasswordLeavesThePrimarySelection_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"Ctrl+A", "Shift+End", "Shift+Right", "double click", "mouse drag"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

// Text selected in the Password field reaches the primary selection only marked as a secret, and
// leaves it after the clipboard's delay; the clipboard itself is not touched.
void DesktopClipboardTest::selectedPasswordLeavesThePrimarySelection() {
    QFETCH(QString, how);
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    const QString clipboardBefore = ClipboardText();
    const QString selected = SelectIn(Form1->DBEdit4, how);
    QVERIFY2(!selected.isEmpty() && kRecordPassword.contains(selected), qPrintable(selected));
    const ToolResult primary = ReadPrimary();
    if (primary.ExitCode == 0) {
        QCOMPARE(QString::fromUtf8(primary.Output), selected);
        QVERIFY2(PrimaryMarkedSecret(), "the selected password is on the primary selection without the marker");
    }
    QTRY_VERIFY_WITH_TIMEOUT(ReadPrimary().ExitCode != 0, kPastDelay + 5000);
    QVERIFY(!ReadPrimary().Output.contains(selected.toUtf8()));
    QCOMPARE(ClipboardText(), clipboardBefore);
    QCOMPARE(Form1->DBEdit4->text(), kRecordPassword);
}

// The other fields' selections are what a middle-button click pastes, as in any program: unmarked
// and kept.
void DesktopClipboardTest::otherFieldsSelectAsBefore() {
    QCOMPARE(SelectIn(Form1->DBEdit2, QStringLiteral("Ctrl+A")), QStringLiteral("alpha.example"));
    QCOMPARE(QString::fromUtf8(ReadPrimary().Output), QStringLiteral("alpha.example"));
    QVERIFY(!ReadPrimary(QStringLiteral("TARGETS")).Output.contains("x-kde-passwordManagerHint"));
    QTest::qWait(kPastDelay);
    QCOMPARE(QString::fromUtf8(ReadPrimary().Output), QStringLiteral("alpha.example"));
}

VELMORAN_DESKTOP_TEST_MAIN(DesktopClipboardTest)
#include "tst_desktop_clipboard.moc"
