// The main menu: the File menu's last separator is drawn, and a menu opened from the keyboard leaves
// the field being edited alone, as one opened with the mouse does.

#include "AppFixture.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TTable.h"
#include "ui/Password.h"

#include <QClipboard>
#include <QMenu>
#include <QMenuBar>

class MenuTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileMenuEndsWithItsSeparator();
    void keyboardMenuLeavesFieldAlone_data();
    void keyboardMenuLeavesFieldAlone();

private:
    std::unique_ptr<AppFixture> FFixture;
};

void MenuTest::init() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "alpha", "ann", "pa"), MakeRecord(2, "beta", "bob")});
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void MenuTest::cleanup() { FFixture.reset(); }

void MenuTest::fileMenuEndsWithItsSeparator() {
    QMenu* file = Form1->MenuA->SubMenu();
    file->popup(Form1->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    const QRect close = file->actionGeometry(Form1->Close1->Action());
    const QRect separator = file->actionGeometry(Form1->N5->Action());
    const QRect middle = file->actionGeometry(Form1->N1->Action());
    file->hide();
    // The last separator takes its line below "Close" like the separators between the items.
    QVERIFY2(!separator.isEmpty(), "N5 is not laid out");
    QCOMPARE(separator.top(), close.bottom() + 1);
    QCOMPARE(separator.height(), middle.height());
}

void MenuTest::keyboardMenuLeavesFieldAlone_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");    // what the field holds when the menu opens
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");     // the menu that opens
    QTest::addColumn<QString>("stored");   // the field's value in the record
    // Text the Code field would refuse: moving it into the record would raise the error box.
    QTest::newRow("Alt+F, Code not a number") << "DBEdit1" << "500a" << int(Qt::Key_F) << int(Qt::AltModifier) << "MenuA" << "1";
    QTest::newRow("Alt+H, Code not a number") << "DBEdit1" << "500a" << int(Qt::Key_H) << int(Qt::AltModifier) << "HelpA" << "1";
    // Text the record would take: it must stay in the field, where Escape can still undo it.
    QTest::newRow("Alt+F, website") << "DBEdit2" << "gamma" << int(Qt::Key_F) << int(Qt::AltModifier) << "MenuA" << "alpha";
    QTest::newRow("Alt+H, website") << "DBEdit2" << "gamma" << int(Qt::Key_H) << int(Qt::AltModifier) << "HelpA" << "alpha";
    QTest::newRow("Alt+F, valid Code") << "DBEdit1" << "77" << int(Qt::Key_F) << int(Qt::AltModifier) << "MenuA" << "1";
}

void MenuTest::keyboardMenuLeavesFieldAlone() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    QFETCH(QString, stored);
    auto* edit = Form1->findChild<TDBEdit*>(field);
    QVERIFY(edit);
    edit->setFocus();
    QApplication::clipboard()->setText(typed);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), typed);

    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY2(popup, "no menu opened");
    QCOMPARE(popup->objectName(), menu);
    QVERIFY2(FFixture->Dialogs.ErrorBoxes.empty(), qPrintable(FFixture->Dialogs.LastError()));
    QCOMPARE(edit->Field()->AsString(), stored);
    QVERIFY2(edit->alignment() & Qt::AlignLeft, "the field looks as if it had been left");

    // Escape closes the menu, a second one leaves the menu bar: the field has the keyboard again.
    QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(Form1->MainMenu1->Bar(), Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->text(), typed);
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
    // Nothing reached the record, so Escape in the field brings back the stored value.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), stored);
    QCOMPARE(edit->Field()->AsString(), stored);
}

VELMORAN_APP_TEST_MAIN(MenuTest)
#include "tst_menu.moc"
