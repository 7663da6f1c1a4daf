// The main window as laid out: every control's parent, bounds and visibility at start, the
// menu's captions, the tab order, which controls show hints, and the scroll bars.

#include "AppFixture.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBMemo.h"
#include "platform/data/TDBNavigator.h"
#include "platform/forms/HintController.h"
#include "platform/forms/TEdit.h"
#include "platform/forms/TPanel.h"
#include "platform/rx/TAnimatedImage.h"
#include "platform/rx/TRxLabel.h"
#include "platform/rx/TRxSwitch.h"
#include "platform/rx/TSecretPanel.h"
#include "ui/Password.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

namespace {
// The name of the control a widget sits on: a panel's children sit on its client surface.
QString ParentName(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<TPanel*>(parent) || qobject_cast<TForm*>(parent))
            return parent->objectName();
    }
    return {};
}

constexpr int kFitsCaption = -1;
} // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void controlGeometry_data();
    void controlGeometry();
    void navigatorButtons();
    void menuCaptions();
    void tabOrder();
    void onlyHintAreaAndNavigatorShowHints();
    void scrollBarsWhenClientIsSmaller();
    void cannotBeMaximised();
    void navigatorRepeatsWhileHeld();

private:
    std::unique_ptr<AppFixture> FFixture;
};

void LayoutTest::initTestCase() {
    FFixture = std::make_unique<AppFixture>();
    std::vector<vm::engine::Record> records;
    for (int i = 0; i < 12; ++i)
        records.push_back(MakeRecord(i, "site" + std::to_string(10 + i)));
    FFixture->CreateTable(records);
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void LayoutTest::cleanupTestCase() { FFixture.reset(); }

void LayoutTest::controlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("bounds"); // width kFitsCaption: the label's caption extent + 2
    QTest::addColumn<bool>("visible");
    const auto row = [](const char* name, const char* parent, int l, int t, int w, int h, bool visible = true) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << QRect(l, t, w, h) << visible;
    };
    row("RxLabel8", "Form1", 360, 48, kFitsCaption, 20);
    row("DBEdit1", "Form1", 160, 120, 81, 21);
    row("DBEdit2", "Form1", 160, 160, 153, 21);
    row("DBEdit3", "Form1", 160, 200, 153, 21);
    row("DBEdit4", "Form1", 160, 240, 153, 21);
    row("DBMemo1", "Form1", 360, 112, 217, 217);
    row("Edit1", "Form1", 360, 16, 217, 31);
    row("SecretPanel1", "Form1", 432, 80, 97, 32);
    row("Panel1", "Form1", 8, 112, 145, 34);
    row("Panel2", "Form1", 8, 152, 145, 34);
    row("Panel3", "Form1", 8, 192, 145, 34);
    row("Panel4", "Form1", 8, 232, 145, 34);
    row("Panel5", "Form1", 8, 16, 340, 91);
    row("Panel6", "Form1", 360, 72, 73, 34);
    row("Panel7", "Form1", 7, 272, 340, 73);
    row("Panel8", "Form1", 528, 56, 49, 57);
    row("RxLabel1", "Panel1", 1, 0, 139, 29);
    row("RxLabel2", "Panel2", 1, 0, 139, 29);
    row("RxLabel3", "Panel3", 1, 0, 139, 29);
    row("RxLabel4", "Panel4", 1, 0, 139, 29);
    row("RxLabel5", "Panel5", 9, 1, kFitsCaption, 45);
    row("RxLabel6", "Panel5", 192, 56, kFitsCaption, 23);
    row("AnimatedImage1", "Panel5", 8, 56, 25, 25);
    row("AnimatedImage2", "Panel5", 40, 56, 25, 25, false);
    row("AnimatedImage3", "Panel5", 304, 8, 25, 25, false);
    row("RxLabel9", "Panel5", 8, 39, kFitsCaption, 45, false);
    row("RxLabel7", "Panel6", 1, 0, 67, 29);
    row("DBNavigator1", "Panel7", 7, 16, 320, 41);
    row("RxSwitch1", "Panel8", 0, 0, 49, 57);
}

void LayoutTest::controlGeometry() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, bounds);
    QFETCH(bool, visible);
    auto* widget = Form1->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(ParentName(widget), parent);
    QRect expected = bounds;
    if (bounds.width() == kFitsCaption) {
        auto* label = qobject_cast<TRxLabel*>(widget);
        QVERIFY(label);
        expected.setWidth(label->TextExtent().width() + 2);
    }
    QCOMPARE(widget->geometry(), expected);
    QCOMPARE(widget->isVisible(), visible);
}

void LayoutTest::navigatorButtons() {
    const QStringList hints{"First record", "Prior record", "Next record", "Last record", "Insert record",
                            "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"};
    for (int i = 0; i < TDBNavigator::kButtonCount; ++i) {
        QPushButton* button = Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(i));
        QCOMPARE(button->geometry(), QRect(32 * i, 0, 32, 41));
        QCOMPARE(button->toolTip(), hints[i]);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
}

void LayoutTest::menuCaptions() {
    QStringList captions;
    for (TMenuItem* menu : {Form1->MenuA, Form1->HelpA}) {
        captions << menu->Caption();
        for (TMenuItem* item : menu->Items())
            captions << item->Caption();
    }
    QCOMPARE(captions, (QStringList{"&File", "&English", "-", "&Idioma", "-", "F&rançais", "-", "&Close", "-", "&Help",
                                    "H&ints", "&Pista", "&Conseils", "-", "&About"}));
    // The bar shows the same texts, "&" marking each access key.
    const QList<QAction*> bar = Form1->MainMenu1->Bar()->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar[0]->text(), QStringLiteral("&File"));
    QVERIFY(Form1->N5->Action()->isSeparator());
    QVERIFY(Form1->Close1->Action()->shortcut().isEmpty());
}

void LayoutTest::tabOrder() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->DBEdit1->setFocus();
    const QList<QWidget*> forward{Form1->DBEdit2, Form1->DBEdit3, Form1->DBEdit4, Form1->DBMemo1,
                                  Form1->Edit1,   Form1->RxSwitch1, Form1->DBEdit1};
    for (QWidget* next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    const QList<QWidget*> backward{Form1->RxSwitch1, Form1->Edit1,   Form1->DBMemo1, Form1->DBEdit4,
                                   Form1->DBEdit3,   Form1->DBEdit2, Form1->DBEdit1};
    for (QWidget* next : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void LayoutTest::onlyHintAreaAndNavigatorShowHints() {
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), HintController::kWakeUpDelayMs);
    const auto hintOf = [](QWidget* widget) {
        QToolTip::hideText();
        for (int i = 0; i < 100 && QToolTip::isVisible(); ++i)
            QTest::qWait(10);
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(widget, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hintOf(Form1->SecretPanel1), QStringLiteral("Enter website (case sensitive) \r\nname and click button."));
    QCOMPARE(hintOf(Form1->DBNavigator1->Button(nbNext)), QStringLiteral("Next record"));
    for (QWidget* silent : std::initializer_list<QWidget*>{Form1->RxSwitch1, Form1->DBEdit1, Form1->Edit1,
                                                           Form1->RxLabel8, Form1->Panel5, Form1->DBMemo1, Form1})
        QCOMPARE(hintOf(silent), QString());
    QToolTip::hideText();
}

void LayoutTest::scrollBarsWhenClientIsSmaller() {
    QScrollArea* area = Form1->ScrollArea();
    QVERIFY(Form1->ClientWidth() >= 577 && Form1->ClientHeight() >= 345);
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QVERIFY(!area->verticalScrollBar()->isVisible());
    const QSize designed = Form1->size();
    Form1->resize(designed.width() - 100, designed.height());
    QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    // Every control scrolls with the client surface, keeping its place on it.
    QCOMPARE(Form1->Edit1->geometry(), QRect(360, 16, 217, 31));
    QVERIFY(Form1->Edit1->mapTo(Form1, QPoint(0, 0)).x() < 360);
    Form1->resize(designed.width() + 200, designed.height() + 100);
    QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
    QVERIFY(!area->verticalScrollBar()->isVisible());
    QCOMPARE(Form1->Edit1->geometry(), QRect(360, 16, 217, 31));
    Form1->resize(designed);
}

void LayoutTest::cannotBeMaximised() {
    QVERIFY(!(Form1->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(Form1->windowFlags() & Qt::WindowMinimizeButtonHint);
    Form1->setWindowState(Qt::WindowMaximized);
    QTRY_VERIFY(!(Form1->windowState() & Qt::WindowMaximized));
}

void LayoutTest::navigatorRepeatsWhileHeld() {
    QPushButton* next = Form1->DBNavigator1->Button(nbNext);
    QCOMPARE(next->autoRepeatDelay(), 400);
    QCOMPARE(next->autoRepeatInterval(), 100);
    QVERIFY(!Form1->DBNavigator1->Button(nbLast)->autoRepeat());
    QTest::mouseClick(Form1->DBNavigator1->Button(nbFirst), Qt::LeftButton);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("0"));

    // The first repeat is timed as it happens, from after the press returned: the clock starts no
    // sooner than the button's own repeat timer, so a repeat that came before the delay cannot look
    // later than it was, and a slow machine only makes it later.
    QElapsedTimer held;
    qint64 firstRepeatMs = -1;
    QObject repeatWatch;
    connect(next, &QPushButton::clicked, &repeatWatch, [&] {
        if (firstRepeatMs < 0)
            firstRepeatMs = held.elapsed();
    });
    QTest::mousePress(next, Qt::LeftButton);
    held.start();
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("0")); // nothing happens on the press itself
    QTRY_VERIFY_WITH_TIMEOUT(Form1->DBEdit1->text().toInt() >= 2, 5000); // repeats while held
    // Qt may fire a coarse timer up to 5% before its interval is out.
    const qint64 earliestMs = next->autoRepeatDelay() - next->autoRepeatDelay() / 20;
    QVERIFY2(firstRepeatMs >= earliestMs,
             qPrintable(QStringLiteral("first repeat after %1 ms of holding").arg(firstRepeatMs)));

    QTest::mouseRelease(next, Qt::LeftButton);
    const int afterRelease = Form1->DBEdit1->text().toInt();
    // Several repeat intervals: a repeat still running would have moved the record by now.
    QTest::qWait(3 * next->autoRepeatInterval());
    QCOMPARE(Form1->DBEdit1->text().toInt(), afterRelease); // and stops with the release
}

VELMORAN_APP_TEST_MAIN(LayoutTest)
#include "tst_layout.moc"
