// The About window: its modal loop and the keys that close it, where it appears, and what it shows.

#include "AppFixture.h"
#include "platform/forms/TBitBtn.h"
#include "platform/forms/TImage.h"
#include "platform/forms/TLabel.h"
#include "ui/About.h"
#include "ui/Password.h"

#include <QScreen>
#include <QTimer>

class AboutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void centredOnFirstShowingThenStaysWhereLeft();
    void keysThatClose_data();
    void keysThatClose();
    void showsYellowWithCutPicture();
    void mainWindowTakesNoInputMeanwhile();

private:
    // Runs the window's real modal loop; `during` acts while it runs and should close it.
    TModalResult RunModal(const std::function<void()>& during);
    std::unique_ptr<AppFixture> FFixture;
};

TModalResult AboutTest::RunModal(const std::function<void()>& during) {
    bool closedByTest = false;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitForWindowActive(AboutDlgS);
        during();
        if (AboutDlgS->isVisible()) {
            // Not closed by the keys under test: close it so the test ends, and say so.
            closedByTest = true;
            AboutDlgS->close();
        }
    });
    const TModalResult result = AboutDlgS->RunModalLoop();
    return closedByTest ? mrNone : result;
}

void AboutTest::initTestCase() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "a")});
    QVERIFY(FFixture->Start());
    Form1->show();
}

void AboutTest::cleanupTestCase() { FFixture.reset(); }

void AboutTest::centredOnFirstShowingThenStaysWhereLeft() {
    QPoint first;
    QSize outer;
    RunModal([&] {
        first = AboutDlgS->pos();
        outer = AboutDlgS->frameGeometry().size();
        QTest::keyClick(AboutDlgS->BitBtn1, Qt::Key_Return);
    });
    const QRect screen = AboutDlgS->screen()->geometry();
    QCOMPARE(first, QPoint(std::max(0, (screen.width() - outer.width()) / 2),
                           std::max(0, (screen.height() - outer.height()) / 2)));
    QPoint second;
    RunModal([&] {
        AboutDlgS->move(40, 30); // dragged by the user
        QTest::keyClick(AboutDlgS->BitBtn1, Qt::Key_Return);
    });
    RunModal([&] {
        second = AboutDlgS->pos();
        QTest::keyClick(AboutDlgS->BitBtn1, Qt::Key_Return);
    });
    QCOMPARE(second, QPoint(40, 30));
}

void AboutTest::keysThatClose_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("result"); // mrNone: still open when the test closed it
    QTest::newRow("Enter on the button") << "enter" << int(mrOk);
    QTest::newRow("Enter on the window") << "enter-window" << int(mrOk);
    QTest::newRow("Space on the button") << "space" << int(mrOk);
    QTest::newRow("click on the button") << "click" << int(mrOk);
    QTest::newRow("title bar close") << "close" << int(mrCancel);
    QTest::newRow("Escape does nothing") << "escape" << int(mrNone);
}

void AboutTest::keysThatClose() {
    QFETCH(QString, input);
    QFETCH(int, result);
    QWidget* focusAtStart = nullptr;
    const TModalResult actual = RunModal([&] {
        focusAtStart = AboutDlgS->focusWidget();
        if (input == "enter")
            QTest::keyClick(AboutDlgS->BitBtn1, Qt::Key_Return);
        else if (input == "enter-window")
            QTest::keyClick(AboutDlgS, Qt::Key_Enter);
        else if (input == "space")
            QTest::keyClick(AboutDlgS->BitBtn1, Qt::Key_Space);
        else if (input == "click")
            QTest::mouseClick(AboutDlgS->BitBtn1, Qt::LeftButton);
        else if (input == "close")
            AboutDlgS->close();
        else if (input == "escape")
            QTest::keyClick(AboutDlgS->BitBtn1, Qt::Key_Escape);
    });
    QCOMPARE(int(actual), result);
    QVERIFY(!AboutDlgS->isVisible());
    QVERIFY(Form1->isVisible()); // closing the About window never ends the program
    if (input == "enter")
        QCOMPARE(focusAtStart, static_cast<QWidget*>(AboutDlgS->BitBtn1));
}

void AboutTest::showsYellowWithCutPicture() {
    QCOMPARE(AboutDlgS->ClientWidth(), 314);
    QCOMPARE(AboutDlgS->ClientHeight(), 249);
    QCOMPARE(AboutDlgS->BitBtn1->geometry(), QRect(120, 208, 75, 25));
    QCOMPARE(AboutDlgS->BitBtn1->text(), QStringLiteral("OK"));
    QVERIFY(!AboutDlgS->BitBtn1->icon().isNull());
    AboutDlgS->show();
    const QImage shot = AboutDlgS->Client()->grab().toImage();
    AboutDlgS->hide();
    const QRgb yellow = qRgb(255, 255, 0);
    QCOMPARE(shot.pixel(300, 240), yellow); // the window
    for (TLabel* label : {AboutDlgS->Label1, AboutDlgS->Label3, AboutDlgS->Label8}) {
        QCOMPARE(label->height(), 15);
        // The label's last column lies past its text: its background shows.
        QCOMPARE(shot.pixel(label->geometry().right(), label->geometry().top()), yellow);
    }
    const QImage picture = AboutDlgS->Image1->Picture();
    QCOMPARE(picture.size(), QSize(173, 130));
    QCOMPARE(AboutDlgS->Image1->geometry(), QRect(16, 16, 169, 129));
    // Drawn at its own size from the corner: the shown part matches pixel for pixel ...
    for (const QPoint& p : {QPoint(0, 0), QPoint(100, 60), QPoint(168, 128)})
        QCOMPARE(shot.pixel(QPoint(16, 16) + p), picture.pixel(p));
    // ... and its last four columns and last row are not shown: the window is there instead.
    QCOMPARE(shot.pixel(16 + 171, 100), yellow);
    QCOMPARE(shot.pixel(100, 16 + 129 + 3), yellow);
}

void AboutTest::mainWindowTakesNoInputMeanwhile() {
    bool modal = false;
    RunModal([&] {
        modal = QApplication::activeModalWidget() == AboutDlgS;
        QTest::keyClick(AboutDlgS->BitBtn1, Qt::Key_Return);
    });
    QVERIFY(modal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

VELMORAN_APP_TEST_MAIN(AboutTest)
#include "tst_about.moc"
