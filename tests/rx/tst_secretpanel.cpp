// TSecretPanel, inactive: nothing but its colour, no focus, clicks swallowed, yet under the pointer.

#include "RxPixels.h"
#include "platform/rx/TSecretPanel.h"

#include <QLineEdit>
#include <QtTest>

namespace {
// A window that counts the clicks reaching it.
struct Window : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};
} // namespace

class TestSecretPanel : public QObject {
    Q_OBJECT
private slots:
    void drawsOnlyItsBackground_data();
    void drawsOnlyItsBackground();
    void takesNoInputButStaysUnderThePointer();
};

void TestSecretPanel::drawsOnlyItsBackground_data() {
    QTest::addColumn<TColor>("color");
    QTest::addColumn<QString>("hint");
    QTest::newRow("the window's hint area")
        << clBtnFace << QStringLiteral("Enter website (case sensitive) \r\nname and click button.");
    QTest::newRow("another colour") << TColor(0x00336699) << QString();
}

void TestSecretPanel::drawsOnlyItsBackground() {
    QFETCH(TColor, color);
    QFETCH(QString, hint);
    Window window;
    window.resize(600, 200);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    TSecretPanel panel(&window);
    panel.SetBounds(432, 80, 97, 32);
    panel.SetColor(color);
    panel.SetHint(hint);
    panel.SetShowHint(true);
    window.show();
    const QImage drawn = Rendered(window);
    for (int y = 70; y < 122; ++y)
        for (int x = 420; x < 540; ++x) {
            const QRgb expected = panel.geometry().contains(x, y) ? Rgb(color) : Rgb(0, 0, 0);
            QVERIFY2(At(drawn, x, y) == expected, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
        }
}

void TestSecretPanel::takesNoInputButStaysUnderThePointer() {
    Window window;
    window.resize(600, 200);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(10, 10, 100, 24);
    auto* panel = new TSecretPanel(&window);
    panel->SetBounds(432, 80, 97, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    QVERIFY(!panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(window.childAt(480, 95), panel);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(40, 16));
    QTest::mouseClick(panel, Qt::RightButton, {}, QPoint(40, 16));
    QVERIFY(edit->hasFocus());
    QCOMPARE(window.presses, 0);

    // Tab goes round without ever stopping on it.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != panel);
    }
}

QTEST_MAIN(TestSecretPanel)
#include "tst_secretpanel.moc"
