// What a bound text field shows while it does not have the focus: the beginning of a value wider
// than the box, at start-up, after a move and after the user leaves it.

#include "AppFixture.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "ui/Password.h"

#include <QPushButton>

namespace {
const std::string kLongSite = "WWWWWWWWWWwebsite-that-is-long";
const std::string kLongUser = "MMMMMMMMMMusername-that-is-lon";
const std::string kLongPassword = "QQQQQQQQQQpassword-that-is-lon";

// The same box, at the same size, font and colours, scrolled to its beginning: what the field must
// look like.
QImage BeginningOf(const TDBEdit* field) {
    QLineEdit reference;
    reference.setAttribute(Qt::WA_DontShowOnScreen);
    reference.setFont(field->font());
    reference.setPalette(field->palette());
    reference.setReadOnly(field->isReadOnly());
    reference.setAlignment(field->alignment());
    reference.resize(field->size());
    reference.setText(field->text());
    reference.setCursorPosition(0);
    reference.show();
    return reference.grab().toImage();
}

// The text area: the frame's rounded corners blend with whatever lies behind the box.
QImage Inside(const QImage& box) { return box.copy(box.rect().adjusted(2, 2, -2, -2)).convertToFormat(QImage::Format_RGB32); }
} // namespace

class FieldViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unfocusedFieldShowsItsBeginning_data();
    void unfocusedFieldShowsItsBeginning();

private:
    std::unique_ptr<AppFixture> FFixture;
};

void FieldViewTest::init() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, kLongSite, kLongUser, kLongPassword),
                           MakeRecord(2, "z" + kLongSite.substr(1), "z" + kLongUser.substr(1), "z" + kLongPassword.substr(1))});
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void FieldViewTest::cleanup() { FFixture.reset(); }

void FieldViewTest::unfocusedFieldShowsItsBeginning_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("action");
    for (const char* field : {"DBEdit2", "DBEdit3", "DBEdit4"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 at start-up").arg(field))) << field << "start";
        QTest::newRow(qPrintable(QStringLiteral("%1 after a move").arg(field))) << field << "move";
        QTest::newRow(qPrintable(QStringLiteral("%1 left after typing").arg(field))) << field << "leave";
    }
}

void FieldViewTest::unfocusedFieldShowsItsBeginning() {
    QFETCH(QString, field);
    QFETCH(QString, action);
    auto* edit = Form1->findChild<TDBEdit*>(field);
    QVERIFY(edit);
    if (action == "move") {
        QTest::mouseClick(Form1->DBNavigator1->Button(nbNext), Qt::LeftButton);
        QVERIFY(edit->text().startsWith(QLatin1Char('z')));
    } else if (action == "leave") {
        edit->setFocus();
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "!");
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
        QVERIFY(edit->text().endsWith(QLatin1Char('!')));
    }
    QVERIFY(!edit->hasFocus());
    QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) > edit->width(), "the value fits the box");
    QCOMPARE(edit->cursorPosition(), 0);
    QCOMPARE(Inside(edit->grab().toImage()), Inside(BeginningOf(edit)));
}

VELMORAN_APP_TEST_MAIN(FieldViewTest)
#include "tst_field_view.moc"
