// Browsing and editing through the real widgets: the navigator's enabling, the pending-record check
// before moves, the post failures and the integer conversion, Escape, the length limit and the Code
// key filter.

#include "AppFixture.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBMemo.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "platform/forms/Beep.h"
#include "ui/Password.h"

#include <QClipboard>
#include <QPushButton>

namespace {
void Press(TNavigateBtn button) { QTest::mouseClick(Form1->DBNavigator1->Button(button), Qt::LeftButton); }

// The ten buttons' enabled states, "1" or "0" each, in navigator order.
QString Enabling() {
    QString states;
    for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
        states += Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '0';
    return states;
}

void TypeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

void PasteInto(QWidget* field, const QString& text) {
    QApplication::clipboard()->setText(text);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

QString Site() { return Form1->DBEdit2->text(); }
} // namespace

class EditingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void navigatorEnablingWalk();
    void deletingTheOnlyRecordLeavesInsertEditRefresh();
    void integerConversion_data();
    void integerConversion();
    void postWithoutCodeFocusesCodeField();
    void duplicateCodeStaysPending();
    void changedWebsiteIsPostedBeforeTheMove();
    void blankNewRecordIsDroppedByAMove();
    void modifiedRecordIsPostedBeforeEachAction_data();
    void modifiedRecordIsPostedBeforeEachAction();
    void escapeRestoresFieldAndMemo();
    void textFieldTakesThirtyCharacters();
    void letterInCodeFieldBeepsWithoutEditing();
    void deleteCancelledKeepsRecord();
    void cancelledNewRecordReturnsToPreviousRecord();

private:
    std::unique_ptr<AppFixture> FFixture;
};

void EditingTest::init() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "a", "ann", "pa", "memo a"), MakeRecord(2, "b", "bob"), MakeRecord(3, "c", "cy")});
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void EditingTest::cleanup() { FFixture.reset(); }

void EditingTest::navigatorEnablingWalk() {
    //                First Prior Next Last Insert Delete Edit Post Cancel Refresh
    QCOMPARE(Enabling(), QStringLiteral("0011111001")); // opened at the first record
    Press(nbNext);
    QCOMPARE(Site(), QStringLiteral("b"));
    QCOMPARE(Enabling(), QStringLiteral("1111111001"));
    Press(nbNext);
    QCOMPARE(Site(), QStringLiteral("c"));
    QCOMPARE(Enabling(), QStringLiteral("1111111001")); // the last record, reached by a move that found one
    Press(nbNext);
    QCOMPARE(Site(), QStringLiteral("c"));
    QCOMPARE(Enabling(), QStringLiteral("1100111001")); // one more: nothing found, Next and Last off
    Press(nbFirst);
    QCOMPARE(Site(), QStringLiteral("a"));
    QCOMPARE(Enabling(), QStringLiteral("0011111001"));
    Press(nbPrior);
    QCOMPARE(Site(), QStringLiteral("a"));
    QCOMPARE(Enabling(), QStringLiteral("0011111001"));
    Press(nbInsert);
    QCOMPARE(Form1->Table1->State(), dsInsert);
    QCOMPARE(Site(), QString());
    QCOMPARE(Enabling(), QStringLiteral("0011110111"));
    TypeInto(Form1->DBEdit1, "9");
    TypeInto(Form1->DBEdit2, "d");
    Press(nbPost);
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    QCOMPARE(Site(), QStringLiteral("d"));
    QCOMPARE(Enabling(), QStringLiteral("1111111001"));
    Press(nbLast);
    QCOMPARE(Enabling(), QStringLiteral("1100111001"));
    FFixture->Dialogs.ConfirmAnswers = {true};
    Press(nbDelete);
    QCOMPARE(FFixture->Dialogs.Questions, QStringList{QStringLiteral("Confirm|Delete record?")});
    QCOMPARE(Site(), QStringLiteral("c")); // the last one deleted: the one before it is current
    QCOMPARE(Enabling(), QStringLiteral("1111111001"));
    QCOMPARE(FFixture->StoredRecords().size(), size_t(3));
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
}

void EditingTest::deletingTheOnlyRecordLeavesInsertEditRefresh() {
    FFixture->Dialogs.ConfirmAnswers = {true, true, true};
    Press(nbDelete);
    Press(nbDelete);
    QCOMPARE(Site(), QStringLiteral("c"));
    Press(nbDelete);
    QVERIFY(FFixture->StoredRecords().empty());
    for (QWidget* field : {static_cast<QWidget*>(Form1->DBEdit1), static_cast<QWidget*>(Form1->DBEdit2),
                           static_cast<QWidget*>(Form1->DBEdit3), static_cast<QWidget*>(Form1->DBEdit4)})
        QCOMPARE(static_cast<QLineEdit*>(field)->text(), QString());
    QCOMPARE(Form1->DBMemo1->toPlainText(), QString());
    QCOMPARE(Enabling(), QStringLiteral("0000101001"));
    // Typing into a field of the empty table starts a new record.
    TypeInto(Form1->DBEdit1, "4");
    QCOMPARE(Form1->Table1->State(), dsInsert);
}

void EditingTest::integerConversion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // the Code stored, or empty when the text is refused
    QTest::newRow("letters after digits") << "12a" << "";
    QTest::newRow("one past the range") << "2147483648" << "";
    QTest::newRow("sign alone") << "-" << "";
    QTest::newRow("leading blank") << " 12" << "12";
    QTest::newRow("dollar hexadecimal") << "$1F" << "31";
    QTest::newRow("0x hexadecimal") << "0x1f" << "31";
    QTest::newRow("x hexadecimal") << "x1F" << "31";
    QTest::newRow("plus sign") << "+7" << "7";
    QTest::newRow("lowest") << "-2147483648" << "-2147483648";
    QTest::newRow("zero") << "0" << "0";
}

void EditingTest::integerConversion() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    Press(nbInsert);
    PasteInto(Form1->DBEdit1, text);
    QCOMPARE(Form1->DBEdit1->text(), text);
    QTest::keyClick(Form1->DBEdit1, Qt::Key_Tab);
    if (stored.isEmpty()) {
        QCOMPARE(FFixture->Dialogs.ErrorBoxes.size(), size_t(1));
        QCOMPARE(FFixture->Dialogs.LastError(),
                 QStringLiteral("'%1' is not a valid integer value for field 'Code'").arg(text));
        QCOMPARE(QApplication::focusWidget(), Form1->DBEdit1);
        QCOMPARE(Form1->DBEdit1->selectedText(), text);
        QCOMPARE(Form1->Table1->State(), dsInsert);
    } else {
        QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
        TypeInto(Form1->DBEdit2, "new");
        Press(nbPost);
        QVERIFY2(FFixture->Dialogs.ErrorBoxes.empty(), qPrintable(FFixture->Dialogs.LastError()));
        QCOMPARE(Form1->DBEdit1->text(), stored);
    }
}

void EditingTest::postWithoutCodeFocusesCodeField() {
    Press(nbInsert);
    TypeInto(Form1->DBEdit3, "someone");
    Press(nbPost);
    QCOMPARE(FFixture->Dialogs.LastError(), QStringLiteral("Field 'Code' must have a value."));
    QCOMPARE(QApplication::focusWidget(), Form1->DBEdit1);
    QCOMPARE(Form1->Table1->State(), dsInsert);
    QCOMPARE(Form1->DBEdit3->text(), QStringLiteral("someone"));
    // The same check stops a move: nothing moves, the record stays pending.
    Press(nbNext);
    QCOMPARE(FFixture->Dialogs.ErrorBoxes.size(), size_t(2));
    QCOMPARE(Form1->Table1->State(), dsInsert);
    QCOMPARE(FFixture->StoredRecords().size(), size_t(3));
}

void EditingTest::duplicateCodeStaysPending() {
    Press(nbInsert);
    TypeInto(Form1->DBEdit1, "2");
    TypeInto(Form1->DBEdit2, "dup");
    TypeInto(Form1->DBEdit4, "pw");
    Press(nbPost);
    QCOMPARE(FFixture->Dialogs.LastError(), QStringLiteral("Key violation."));
    QCOMPARE(Form1->Table1->State(), dsInsert);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("2"));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("dup"));
    QCOMPARE(Form1->DBEdit4->text(), QStringLiteral("pw"));
    const auto stored = FFixture->StoredRecords();
    QCOMPARE(stored.size(), size_t(3));
    QCOMPARE(*stored[1].WebSite, std::string("b"));
}

void EditingTest::changedWebsiteIsPostedBeforeTheMove() {
    TypeInto(Form1->DBEdit2, "x");
    QCOMPARE(Form1->Table1->State(), dsEdit);
    Form1->DBEdit2->selectAll();
    QTest::keyClicks(Form1->DBEdit2, "bb");
    Press(nbNext);
    // "bb" now sorts between "b" and "c": the move goes on from its new place.
    QCOMPARE(Site(), QStringLiteral("c"));
    const auto stored = FFixture->StoredRecords();
    QCOMPARE(stored.size(), size_t(3));
    QCOMPARE(*stored[1].WebSite, std::string("bb"));
    QCOMPARE(*stored[1].Code, 1);
    QCOMPARE(*stored[1].UserName, std::string("ann"));
}

void EditingTest::blankNewRecordIsDroppedByAMove() {
    Press(nbNext);
    Press(nbInsert);
    Press(nbNext);
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    QCOMPARE(Site(), QStringLiteral("c"));
    QCOMPARE(FFixture->StoredRecords().size(), size_t(3));
}

void EditingTest::modifiedRecordIsPostedBeforeEachAction_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("siteAfter"); // the website shown once the action is done
    QTest::newRow("first") << int(nbFirst) << "a";
    QTest::newRow("prior") << int(nbPrior) << "a";
    QTest::newRow("next") << int(nbNext) << "c";
    QTest::newRow("last") << int(nbLast) << "c";
    QTest::newRow("refresh") << int(nbRefresh) << "bz";
    QTest::newRow("insert") << int(nbInsert) << "";
}

void EditingTest::modifiedRecordIsPostedBeforeEachAction() {
    QFETCH(int, button);
    QFETCH(QString, siteAfter);
    Press(nbNext);
    Form1->DBEdit2->setFocus();
    Form1->DBEdit2->end(false);
    QTest::keyClicks(Form1->DBEdit2, "z"); // still in the field: the text is not in the record yet
    QCOMPARE(Form1->Table1->State(), dsEdit);
    Press(static_cast<TNavigateBtn>(button));
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
    QCOMPARE(Site(), siteAfter);
    QCOMPARE(Form1->Table1->State(), button == nbInsert ? dsInsert : dsBrowse);
    const auto stored = FFixture->StoredRecords();
    QCOMPARE(stored.size(), size_t(3));
    QCOMPARE(*stored[1].WebSite, std::string("bz"));
    QCOMPARE(*stored[1].UserName, std::string("bob"));
}

void EditingTest::escapeRestoresFieldAndMemo() {
    TypeInto(Form1->DBEdit3, "zz");
    QCOMPARE(Form1->DBEdit3->text(), QStringLiteral("annzz"));
    QTest::keyClick(Form1->DBEdit3, Qt::Key_Escape);
    QCOMPARE(Form1->DBEdit3->text(), QStringLiteral("ann"));
    QCOMPARE(Form1->DBEdit3->selectedText(), QStringLiteral("ann"));
    QCOMPARE(Form1->Table1->State(), dsEdit);
    Form1->DBMemo1->setFocus();
    Form1->DBMemo1->moveCursor(QTextCursor::End);
    QTest::keyClick(Form1->DBMemo1, Qt::Key_Return);
    QTest::keyClicks(Form1->DBMemo1, "more");
    QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("memo a\nmore"));
    QTest::keyClick(Form1->DBMemo1, Qt::Key_Escape);
    QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("memo a"));
    // Nothing was assigned: moving away cancels the edit and stores nothing.
    Press(nbNext);
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    const auto stored = FFixture->StoredRecords();
    QCOMPARE(*stored[0].UserName, std::string("ann"));
    QCOMPARE(*stored[0].Memo, std::string("memo a"));
}

void EditingTest::textFieldTakesThirtyCharacters() {
    TypeInto(Form1->DBEdit2, QString(31, QLatin1Char('w')));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("a") + QString(29, QLatin1Char('w')));
    Press(nbPost);
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
    QCOMPARE(*FFixture->StoredRecords().front().WebSite, "a" + std::string(29, 'w'));
}

void EditingTest::letterInCodeFieldBeepsWithoutEditing() {
    // The number stands right-aligned while the field is only looked at, left-aligned while typed in.
    Form1->DBEdit2->setFocus();
    QVERIFY(Form1->DBEdit1->alignment() & Qt::AlignRight);
    QVERIFY(Form1->DBEdit2->alignment() & Qt::AlignLeft);
    const int beeps = MessageBeepCount();
    TypeInto(Form1->DBEdit1, "k");
    QVERIFY(Form1->DBEdit1->alignment() & Qt::AlignLeft);
    QCOMPARE(MessageBeepCount(), beeps + 1);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("1"));
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    TypeInto(Form1->DBEdit1, "5");
    QCOMPARE(MessageBeepCount(), beeps + 1);
    QCOMPARE(Form1->Table1->State(), dsEdit);
}

void EditingTest::deleteCancelledKeepsRecord() {
    FFixture->Dialogs.ConfirmAnswers = {false};
    Press(nbDelete);
    QCOMPARE(FFixture->Dialogs.Questions.size(), 1);
    QCOMPARE(FFixture->StoredRecords().size(), size_t(3));
    QCOMPARE(Site(), QStringLiteral("a"));
}

void EditingTest::cancelledNewRecordReturnsToPreviousRecord() {
    Press(nbNext);
    Press(nbInsert);
    TypeInto(Form1->DBEdit2, "never");
    Press(nbCancel);
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    QCOMPARE(Site(), QStringLiteral("b"));
    QCOMPARE(FFixture->StoredRecords().size(), size_t(3));
}

VELMORAN_APP_TEST_MAIN(EditingTest)
#include "tst_editing.moc"
