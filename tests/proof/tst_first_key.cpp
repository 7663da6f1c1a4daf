// The key that puts a browsed record into edit state acts on the text where the user left the cursor
// and the selection: starting to edit re-reads the record and sets the field's length limit, and
// neither may move the cursor or drop the selection under the key.

#include "app/AppFixture.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TTable.h"
#include "ui/Password.h"

#include <QClipboard>

class FirstKeyTest : public QObject {
    Q_OBJECT
private slots:
    void keyActsOnCursorAndSelection_data();
    void keyActsOnCursorAndSelection();
};

void FirstKeyTest::keyActsOnCursorAndSelection_data() {
    QTest::addColumn<int>("field"); // 2 WebSite, 3 UserName
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength"); // 0: only the cursor stands there
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letter at the cursor") << 3 << 1 << 0 << int(Qt::Key_X) << 0 << "axnn";
    QTest::newRow("letter over the whole text") << 2 << 0 << 5 << int(Qt::Key_Z) << 0 << "z";
    QTest::newRow("letter over part of the text") << 2 << 1 << 3 << int(Qt::Key_Q) << 0 << "aqa";
    QTest::newRow("backspace before the cursor") << 3 << 2 << 0 << int(Qt::Key_Backspace) << 0 << "an";
    QTest::newRow("delete after the cursor") << 3 << 0 << 0 << int(Qt::Key_Delete) << 0 << "nn";
    QTest::newRow("delete of a selection") << 2 << 0 << 2 << int(Qt::Key_Delete) << 0 << "pha";
    QTest::newRow("paste over a selection")
        << 2 << 2 << 3 << int(Qt::Key_V) << int(Qt::ControlModifier) << "alBETA";
}

void FirstKeyTest::keyActsOnCursorAndSelection() {
    QFETCH(int, field);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(1, "alpha", "ann")});
    QVERIFY(fixture.Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QApplication::clipboard()->setText(QStringLiteral("BETA"));
    TDBEdit* edit = field == 2 ? Form1->DBEdit2 : Form1->DBEdit3;
    edit->setFocus();
    if (selectionLength > 0)
        edit->setSelection(selectionStart, selectionLength);
    else
        edit->setCursorPosition(selectionStart);
    QCOMPARE(Form1->Table1->State(), dsBrowse);

    QTest::keyClick(edit, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Form1->Table1->State(), dsEdit);
    QCOMPARE(edit->text(), expected);
    QVERIFY(fixture.Dialogs.ErrorBoxes.empty());
}

VELMORAN_APP_TEST_MAIN(FirstKeyTest)
#include "tst_first_key.moc"
