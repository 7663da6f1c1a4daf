// TRxSwitch: the picture centred with its magenta surround in the box colour, the focus
// rectangle, and the input rules driven by real mouse and key events.

#include "RxPixels.h"
#include "platform/rx/RxArtwork.h"
#include "platform/rx/TRxSwitch.h"

#include <QLineEdit>
#include <QStyleHints>
#include <QtTest>

namespace {
// A window like the search corner of the main window: a text box and the switch, 49 x 57, blue.
struct SearchCorner {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    TRxSwitch* sw = new TRxSwitch(&window);
    int clicks = 0, ons = 0, offs = 0;
    // The switch's state seen by the text box when it loses the focus.
    bool stateWhenEditLostFocus = false;
    bool editLostFocus = false;

    SearchCorner() {
        window.resize(200, 120);
        edit->setGeometry(10, 10, 100, 24);
        sw->SetBounds(120, 10, 49, 57);
        sw->SetColor(clBlue);
        sw->OnClick = [this] { ++clicks; };
        sw->OnOn = [this] { ++ons; };
        sw->OnOff = [this] { ++offs; };
        edit->installEventFilter(&watcher);
        watcher.owner = this;
    }

    struct FocusWatcher : QObject {
        SearchCorner* owner = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::FocusOut && !owner->editLostFocus) {
                owner->editLostFocus = true;
                owner->stateWhenEditLostFocus = owner->sw->StateOn();
            }
            return false;
        }
    } watcher;
};

QRgb Expected(const QImage& glyph, int x, int y, QRgb box) {
    const QRgb source = At(glyph, x, y);
    return source == Rgb(255, 0, 255) ? box : source;
}
} // namespace

class TestRxSwitch : public QObject {
    Q_OBJECT
private slots:
    void pictureCentredWithSurroundInBoxColour_data();
    void pictureCentredWithSurroundInBoxColour();
    void focusRectangleAroundThePicture();
    void transparentColourIsTheBottomLeftPixel();
    void input_data();
    void input();
    void focusMovesBeforeTheFlip();
    void pressCancelledWhenFocusStaysAway();
};

void TestRxSwitch::pictureCentredWithSurroundInBoxColour_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("picture");
    QTest::newRow("off in the window's 49 x 57") << false << QSize(49, 57) << QPoint(8, 4);
    QTest::newRow("on in the window's 49 x 57") << true << QSize(49, 57) << QPoint(8, 4);
    QTest::newRow("off in 60 x 70") << false << QSize(60, 70) << QPoint(14, 11);
}

// Every pixel of the picture lands at its place, the magenta surround replaced by the box colour;
// all around it the box is filled.
void TestRxSwitch::pictureCentredWithSurroundInBoxColour() {
    QFETCH(bool, on);
    QFETCH(QSize, size);
    QFETCH(QPoint, picture);
    SearchCorner corner;
    corner.sw->resize(size);
    corner.sw->SetStateOn(on);
    corner.window.show();
    const QImage glyph = LoadArtwork(on ? QStringLiteral("switch-on.xpm") : QStringLiteral("switch-off.xpm"));
    QCOMPARE(glyph.size(), QSize(32, 48));
    QCOMPARE(corner.sw->GlyphRect(), QRect(picture, QSize(32, 48)));

    const QImage drawn = Rendered(*corner.sw);
    const QRgb blue = Rgb(clBlue);
    int surround = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QPoint g = QPoint(x, y) - picture;
            const bool inPicture = QRect(QPoint(), glyph.size()).contains(g);
            const QRgb expected = inPicture ? Expected(glyph, g.x(), g.y(), blue) : blue;
            QVERIFY2(At(drawn, x, y) == expected,
                     qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(Describe(At(drawn, x, y)), Describe(expected))));
            surround += inPicture && At(glyph, g.x(), g.y()) == Rgb(255, 0, 255);
        }
    QVERIFY(surround > 100);
}

// With the focus, a dotted rectangle one pixel outside the picture; the picture itself unchanged.
void TestRxSwitch::focusRectangleAroundThePicture() {
    SearchCorner corner;
    corner.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&corner.window));
    corner.edit->setFocus();
    const QImage unfocused = Rendered(*corner.sw);
    corner.sw->setFocus();
    QVERIFY(corner.sw->hasFocus());
    const QImage focused = Rendered(*corner.sw);

    const QRect outline = corner.sw->GlyphRect().adjusted(-1, -1, 1, 1);
    QCOMPARE(outline, QRect(7, 3, 34, 50));
    int dots = 0;
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 49; ++x) {
            const bool onOutline = outline.contains(x, y) && !outline.adjusted(1, 1, -1, -1).contains(x, y);
            if (!onOutline) {
                QVERIFY2(focused.pixel(x, y) == unfocused.pixel(x, y),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                continue;
            }
            QCOMPARE(At(unfocused, x, y), Rgb(clBlue));
            if (At(focused, x, y) != Rgb(clBlue)) {
                QCOMPARE(At(focused, x, y), Rgb(255, 255, 0)); // the inverse of blue
                ++dots;
            }
        }
    // Dotted: about every other pixel of the 164-pixel outline.
    QVERIFY2(dots >= 75 && dots <= 90, qPrintable(QString::number(dots)));
    QCOMPARE(At(focused, outline.left(), outline.top()), Rgb(255, 255, 0));
    QCOMPARE(At(focused, outline.left() + 1, outline.top()), Rgb(clBlue));
}

// A picture of any colours: whatever its bottom-left pixel holds is the see-through colour.
void TestRxSwitch::transparentColourIsTheBottomLeftPixel() {
    QImage glyph(4, 6, QImage::Format_RGB32);
    glyph.fill(qRgb(0, 128, 0));
    glyph.setPixel(1, 1, qRgb(255, 0, 0));
    glyph.setPixel(2, 3, qRgb(255, 0, 255)); // magenta is nothing special here
    SearchCorner corner;
    corner.sw->SetGlyphOff(glyph);
    corner.sw->resize(10, 10);
    corner.window.show();
    const QImage drawn = Rendered(*corner.sw);
    QCOMPARE(corner.sw->GlyphRect(), QRect(3, 2, 4, 6));
    QCOMPARE(At(drawn, 4, 3), Rgb(255, 0, 0));
    QCOMPARE(At(drawn, 5, 5), Rgb(255, 0, 255));
    QCOMPARE(At(drawn, 3, 2), Rgb(clBlue));
    QCOMPARE(At(drawn, 6, 7), Rgb(clBlue));
}

enum class Gesture {
    PressReleaseInside,
    ReleaseOutside,
    DoubleClick,
    Space,
    RightClick,
    MiddleClick,
    TwoClicks
};
Q_DECLARE_METATYPE(Gesture)

void TestRxSwitch::input_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("stateOn");
    QTest::addColumn<int>("ons");
    QTest::addColumn<int>("offs");
    QTest::addColumn<bool>("switchHasFocus");
    QTest::newRow("press and release inside") << Gesture::PressReleaseInside << 1 << true << 1 << 0 << true;
    QTest::newRow("release outside") << Gesture::ReleaseOutside << 0 << true << 1 << 0 << true;
    QTest::newRow("double click") << Gesture::DoubleClick << 1 << false << 1 << 1 << true;
    QTest::newRow("two separate clicks") << Gesture::TwoClicks << 2 << false << 1 << 1 << true;
    QTest::newRow("space") << Gesture::Space << 0 << true << 1 << 0 << true;
    QTest::newRow("right button") << Gesture::RightClick << 0 << false << 0 << 0 << false;
    QTest::newRow("middle button") << Gesture::MiddleClick << 0 << false << 0 << 0 << false;
}

// Each gesture starts with the caret in the text box and the switch off.
void TestRxSwitch::input() {
    QFETCH(Gesture, gesture);
    QFETCH(int, clicks);
    QFETCH(bool, stateOn);
    QFETCH(int, ons);
    QFETCH(int, offs);
    QFETCH(bool, switchHasFocus);
    SearchCorner corner;
    corner.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&corner.window));
    corner.edit->setFocus();
    QVERIFY(corner.edit->hasFocus());
    const QImage before = Rendered(*corner.sw);
    TRxSwitch* sw = corner.sw;
    const QPoint inside(24, 28);

    switch (gesture) {
    case Gesture::PressReleaseInside:
        QTest::mousePress(sw, Qt::LeftButton, {}, inside);
        QCOMPARE(corner.clicks, 0); // the click comes with the release
        QVERIFY(sw->StateOn());     // the flip with the press
        QTest::mouseRelease(sw, Qt::LeftButton, {}, inside);
        break;
    case Gesture::ReleaseOutside:
        QTest::mousePress(sw, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(sw, Qt::LeftButton, {}, QPoint(70, 28));
        break;
    case Gesture::DoubleClick:
        // Through the window, as the platform delivers it: press, release, double click, release.
        QTest::mouseDClick(corner.window.windowHandle(), Qt::LeftButton, {},
                           sw->mapTo(&corner.window, inside));
        break;
    case Gesture::TwoClicks:
        QTest::mouseClick(sw, Qt::LeftButton, {}, inside);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mouseClick(sw, Qt::LeftButton, {}, inside);
        break;
    case Gesture::Space:
        sw->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sw, Qt::Key_Space);
        break;
    case Gesture::RightClick:
        QTest::mouseClick(sw, Qt::RightButton, {}, inside);
        break;
    case Gesture::MiddleClick:
        QTest::mouseClick(sw, Qt::MiddleButton, {}, inside);
        break;
    }

    QCOMPARE(corner.clicks, clicks);
    QCOMPARE(sw->StateOn(), stateOn);
    QCOMPARE(corner.ons, ons);
    QCOMPARE(corner.offs, offs);
    QCOMPARE(sw->hasFocus(), switchHasFocus);
    QCOMPARE(corner.edit->hasFocus(), !switchHasFocus);

    // The picture shows the state: the red indicator only when on.
    const QImage after = Rendered(*sw);
    int red = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            red += At(after, x, y) == Rgb(255, 0, 0);
    QCOMPARE(red > 0, stateOn);
    if (!stateOn && !switchHasFocus)
        QCOMPARE(after, before);
}

// The press hands the focus over before it flips the switch: the text box, losing the focus, still
// sees the switch in its old state.
void TestRxSwitch::focusMovesBeforeTheFlip() {
    SearchCorner corner;
    corner.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&corner.window));
    corner.edit->setFocus();
    QTest::mousePress(corner.sw, Qt::LeftButton, {}, QPoint(24, 28));
    QVERIFY(corner.editLostFocus);
    QCOMPARE(corner.stateWhenEditLostFocus, false);
    QVERIFY(corner.sw->StateOn());
    QTest::mouseRelease(corner.sw, Qt::LeftButton, {}, QPoint(24, 28));
    QCOMPARE(corner.clicks, 1);
}

// A control that refuses to give up the focus (a field whose text cannot go into the record) stops
// the press: no flip, and the release is no click.
void TestRxSwitch::pressCancelledWhenFocusStaysAway() {
    SearchCorner corner;
    struct Refuser : QObject {
        QLineEdit* edit;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::FocusOut)
                edit->setFocus();
            return false;
        }
    } refuser;
    refuser.edit = corner.edit;
    corner.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&corner.window));
    corner.edit->setFocus();
    corner.edit->installEventFilter(&refuser);
    QTest::mouseClick(corner.sw, Qt::LeftButton, {}, QPoint(24, 28));
    QVERIFY(corner.edit->hasFocus());
    QCOMPARE(corner.sw->StateOn(), false);
    QCOMPARE(corner.clicks, 0);
    corner.edit->removeEventFilter(&refuser);

    // Once the field lets go, the same click works.
    QTest::mouseClick(corner.sw, Qt::LeftButton, {}, QPoint(24, 28));
    QCOMPARE(corner.sw->StateOn(), true);
    QCOMPARE(corner.clicks, 1);
}

QTEST_MAIN(TestRxSwitch)
#include "tst_rxswitch.moc"
