// A paste that does not fit a bound field is refused whole, whichever way it arrives: the field
// keeps its text, the record is not touched, and the refusal beeps as a refused key does. A paste
// that fits goes in whole. What fits is what the table's text fields hold: 30 characters in a
// classic table, more in a wider one. No password is left in a file of the test's folders.

#include "AppFixture.h"
#include "ContextMenu.h"
#include "support/FilesHolding.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "platform/forms/Beep.h"
#include "ui/Password.h"

#include <QClipboard>
#include <QMimeData>
#include <QPushButton>

namespace {
// The table and its lock file are the user's own; no other file may hold a password.
const QStringList kTableFiles{QStringLiteral("Tavik.DB"), QStringLiteral("Tavik.DB.lck")};
const QString kTablePassword = QStringLiteral("table-secret-4711");
const QString kRecordPassword = QStringLiteral("pw-alpha-0815");
const QString kPastedPassword = QStringLiteral("N3w-Pa55");

void Press(TNavigateBtn button) { QTest::mouseClick(Form1->DBNavigator1->Button(button), Qt::LeftButton); }

// Drops text on the field as a drag from another program does.
void DropOn(TDBEdit* edit, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPointF at(edit->width() - 3, edit->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
}
} // namespace

class PasteLimitTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pasteMustFitWhole_data();
    void pasteMustFitWhole();

private:
    void StartOnTable(int textSize);

    std::unique_ptr<AppFixture> FFixture;
};

void PasteLimitTest::init() { FFixture = std::make_unique<AppFixture>(); }

void PasteLimitTest::StartOnTable(int textSize) {
    FFixture->CreateTable({MakeRecord(1, "alpha", "ann", kRecordPassword.toStdString())}, kTablePassword.toStdString(),
                          textSize);
    FFixture->Dialogs.Passwords = {kTablePassword};
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void PasteLimitTest::cleanup() {
    const QString folder = FFixture->BaseDir();
    FFixture.reset();
    const QStringList leaks = FilesHolding(folder, InFiles({kTablePassword, kRecordPassword, kPastedPassword}), kTableFiles);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
}

void PasteLimitTest::pasteMustFitWhole_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how");           // "ctrl+v", "shift+insert", "menu", "drop"
    QTest::addColumn<bool>("editing");          // the record is in edit state before the paste
    QTest::addColumn<bool>("overSelection");    // the whole text is selected and replaced
    QTest::addColumn<int>("resultLength");      // how long the field's text would become
    QTest::addColumn<int>("tableSize");         // characters the table's text fields hold
    QTest::newRow("Ctrl+V, website one too long") << "DBEdit2" << "ctrl+v" << false << false << 31 << 30;
    QTest::newRow("Ctrl+V, website exactly full") << "DBEdit2" << "ctrl+v" << false << false << 30 << 30;
    QTest::newRow("Shift+Insert, user name one too long") << "DBEdit3" << "shift+insert" << false << false << 31 << 30;
    QTest::newRow("Shift+Insert while editing, far too long") << "DBEdit3" << "shift+insert" << true << false << 200 << 30;
    QTest::newRow("Ctrl+V, password over the old one, one too long") << "DBEdit4" << "ctrl+v" << false << true << 31 << 30;
    QTest::newRow("Ctrl+V, password over the old one, exactly full") << "DBEdit4" << "ctrl+v" << false << true << 30 << 30;
    QTest::newRow("menu while browsing, password too long") << "DBEdit4" << "menu" << false << true << 31 << 30;
    QTest::newRow("menu while editing, password too long") << "DBEdit4" << "menu" << true << true << 31 << 30;
    QTest::newRow("menu while editing, password fits") << "DBEdit4" << "menu" << true << true << 30 << 30;
    QTest::newRow("drop, website one too long") << "DBEdit2" << "drop" << true << false << 31 << 30;
    QTest::newRow("drop, website exactly full") << "DBEdit2" << "drop" << true << false << 30 << 30;
    QTest::newRow("wide table, Ctrl+V, a generated 40-character password") << "DBEdit4" << "ctrl+v" << false << true << 40 << 255;
    QTest::newRow("wide table, menu while editing, password exactly full") << "DBEdit4" << "menu" << true << true << 255 << 255;
    QTest::newRow("wide table, Ctrl+V, password one too long") << "DBEdit4" << "ctrl+v" << false << true << 256 << 255;
    QTest::newRow("wide table, drop, a 49-character website") << "DBEdit2" << "drop" << true << false << 49 << 255;
    QTest::newRow("40-character table, Shift+Insert, user name one too long") << "DBEdit3" << "shift+insert" << false << false << 41 << 40;
}

void PasteLimitTest::pasteMustFitWhole() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(bool, editing);
    QFETCH(bool, overSelection);
    QFETCH(int, resultLength);
    QFETCH(int, tableSize);
    StartOnTable(tableSize);
    if (QTest::currentTestFailed())
        return;
    const bool fits = resultLength <= tableSize;
    auto* edit = Form1->findChild<TDBEdit*>(field);
    QVERIFY(edit);
    if (editing)
        Press(nbEdit);
    const TDataSetState stateBefore = Form1->Table1->State();
    const QString before = edit->text();
    const QString stored = edit->Field()->AsString();
    edit->setFocus();
    if (overSelection)
        edit->selectAll();
    else
        edit->end(false);
    // A new password as a user would paste it: a known beginning, then filler to the length.
    const QString pasted = (kPastedPassword + QString(resultLength, QLatin1Char('x')))
                               .left(overSelection ? resultLength : resultLength - before.size());
    QApplication::clipboard()->setText(pasted);
    const int beeps = MessageBeepCount();

    if (how == "ctrl+v")
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    else if (how == "shift+insert")
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    else if (how == "menu")
        QVERIFY2(ChooseFromContextMenu(edit, QStringLiteral("Paste")), "the context menu offered no Paste");
    else if (how == "drop")
        DropOn(edit, pasted);

    const QString expected = overSelection ? pasted : before + pasted;
    if (!fits) {
        QCOMPARE(edit->text(), before);
        QCOMPARE(MessageBeepCount(), beeps + 1);
        QCOMPARE(Form1->Table1->State(), stateBefore);
        QVERIFY(!Form1->Table1->Modified());
        QCOMPARE(edit->Field()->AsString(), stored);
        // Nothing reaches the table either when the user moves on.
        Press(nbNext);
        QCOMPARE(FFixture->StoredRecords(kTablePassword.toStdString()).front().Password.value_or(""), kRecordPassword.toStdString());
        QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
        return;
    }
    QCOMPARE(edit->text(), expected);
    QCOMPARE(MessageBeepCount(), beeps);
    Press(nbPost);
    QVERIFY2(FFixture->Dialogs.ErrorBoxes.empty(), qPrintable(FFixture->Dialogs.LastError()));
    const auto record = FFixture->StoredRecords(kTablePassword.toStdString()).front();
    const auto& value = field == "DBEdit2" ? record.WebSite : field == "DBEdit3" ? record.UserName : record.Password;
    QCOMPARE(QString::fromStdString(value.value_or("")), expected);
}

VELMORAN_APP_TEST_MAIN(PasteLimitTest)
#include "tst_paste_limit.moc"
