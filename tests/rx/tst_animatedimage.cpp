// TAnimatedImage as the window's flags: frame 0 of two, stretched from 20 x 20 to 25 x 25, its
// silver surround see-through so the panel beneath shows.

#include "RxPixels.h"
#include "platform/rx/RxArtwork.h"
#include "platform/rx/TAnimatedImage.h"

#include <QSet>
#include <QtTest>

namespace {
// A panel colour that no flag uses.
const QRgb kPanel = qRgb(10, 200, 90);

// Rebuilds the window's flag placement on a plain widget: a 340 x 91 panel filled with kPanel,
// carrying a 25 x 25 flag control at 8,56 with two glyphs. flag must stay declared after panel,
// because its initializer makes it a child of the already built panel, which deletes it with
// itself.
struct FlagOnPanel {
    QWidget panel;
    TAnimatedImage* flag = new TAnimatedImage(&panel);
    explicit FlagOnPanel(const QString& file) {
        panel.resize(340, 91);
        panel.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(kPanel));
        panel.setPalette(palette);
        flag->SetBounds(8, 56, 25, 25);
        flag->SetNumGlyphs(2);
        flag->SetGlyph(LoadArtwork(file));
        panel.show();
    }
};

// Gathers the distinct colours of an inclusive rectangle, with alpha forced opaque by At. right()
// and bottom() are the last pixel, so a 25 x 25 area visits 625 pixels.
QSet<QRgb> Colours(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(At(image, x, y));
    return colours;
}
} // namespace

class TestAnimatedImage : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void frameZeroStretchedOverThePanel_data();
    void frameZeroStretchedOverThePanel();
    void otherFrameShowsTheGreyCopy();
};

// A fresh control has one frame, shows frame 0, stretches, and neither fills its background nor
// claims opaque painting, so whatever lies beneath stays visible. Once a two-frame flag is loaded,
// its see-through colour is the silver surround and the frame is the left 20 x 20 half. Only
// frames 0 and 1 exist, so asking for frame 2 leaves frame 0 selected.
void TestAnimatedImage::defaults() {
    TAnimatedImage image;
    QCOMPARE(image.NumGlyphs(), 1);
    QCOMPARE(image.GlyphNum(), 0);
    QVERIFY(image.Stretch());
    QVERIFY(!image.autoFillBackground());
    QVERIFY(!image.testAttribute(Qt::WA_OpaquePaintEvent));
    image.SetNumGlyphs(2);
    image.SetGlyph(LoadArtwork(QStringLiteral("flag-fr.xpm")));
    QCOMPARE(image.TransparentColor(), qRgb(192, 192, 192));
    QCOMPARE(image.FrameRect(), QRect(0, 0, 20, 20));
    image.SetGlyphNum(2); // no such frame
    QCOMPARE(image.GlyphNum(), 0);
}

void TestAnimatedImage::frameZeroStretchedOverThePanel_data() {
    QTest::addColumn<QString>("file");
    // These are the same rectangles that tst_rxartwork's flagContent checks in the artwork itself.
    QTest::addColumn<QRect>("flagInFrame"); // where the flag sits in its 20 x 20 frame
    QTest::newRow("United States") << QStringLiteral("flag-us.xpm") << QRect(1, 4, 18, 13);
    QTest::newRow("Spain") << QStringLiteral("flag-es.xpm") << QRect(1, 2, 18, 15);
    QTest::newRow("France") << QStringLiteral("flag-fr.xpm") << QRect(1, 2, 18, 15);
}

// Stretched by 5/4: well inside the scaled flag only flag colours, well outside only the panel;
// no silver anywhere, and nothing of the grey frame.
void TestAnimatedImage::frameZeroStretchedOverThePanel() {
    QFETCH(QString, file);
    QFETCH(QRect, flagInFrame);
    FlagOnPanel fixture(file);
    const QImage glyph = LoadArtwork(file);
    QCOMPARE(glyph.size(), QSize(40, 20));
    const QImage drawn = Rendered(fixture.panel);
    const QRect control(8, 56, 25, 25);

    const QSet<QRgb> frameColours = Colours(glyph, QRect(0, 0, 20, 20));
    // The 20 pixel frame is drawn 25 wide, a factor of 1.25. The United States rectangle
    // (1,4,18,13) becomes (1.25,5,22.5,16.25), so it spans x 1.25 to 23.75 and y 5 to 21.25.
    const QRectF scaled(flagInFrame.x() * 1.25, flagInFrame.y() * 1.25, flagInFrame.width() * 1.25,
                        flagInFrame.height() * 1.25);
    int panelPixels = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            const QRgb pixel = At(drawn, control.x() + x, control.y() + y);
            const QString where = QStringLiteral("at %1,%2: %3").arg(x).arg(y).arg(Describe(pixel));
            QVERIFY2(pixel != qRgb(192, 192, 192), qPrintable(where));
            QVERIFY2(pixel == kPanel || frameColours.contains(pixel), qPrintable(where));
            const QRectF cell(x, y, 1, 1);
            // One pixel of slack on each side allows for smoothing at the flag's edge. With the
            // United States numbers, a cell wholly inside x 2.25 to 22.75 and y 6 to 20.25 must be
            // a flag colour. A cell that shares no area with x 0.25 to 24.75 and y 4 to 22.25,
            // such as rows 0 to 3, must be panel.
            if (scaled.adjusted(1, 1, -1, -1).contains(cell))
                QVERIFY2(pixel != kPanel, qPrintable(where));
            if (!scaled.adjusted(-1, -1, 1, 1).intersects(cell)) {
                QVERIFY2(pixel == kPanel, qPrintable(where));
                ++panelPixels;
            }
        }
    // Makes sure the outside rule was actually applied to some cells, so a flag that covered the
    // whole control could not pass without it.
    QVERIFY(panelPixels > 0);
    // The panel around the control is untouched.
    QCOMPARE(Colours(drawn, control.adjusted(-3, -3, -26, 0)), QSet<QRgb>{kPanel});
    QCOMPARE(Colours(drawn, QRect(control.right() + 1, control.top(), 3, 25)), QSet<QRgb>{kPanel});
}

// Frame 1 is the right half of the picture. Drawn over the panel, only its grey and white show and
// its silver surround lets the panel through, so exactly these three colours appear.
void TestAnimatedImage::otherFrameShowsTheGreyCopy() {
    FlagOnPanel fixture(QStringLiteral("flag-us.xpm"));
    fixture.flag->SetGlyphNum(1);
    QCOMPARE(fixture.flag->FrameRect(), QRect(20, 0, 20, 20));
    const QSet<QRgb> colours = Colours(Rendered(fixture.panel), QRect(8, 56, 25, 25));
    QCOMPARE(colours, (QSet<QRgb>{kPanel, qRgb(128, 128, 128), qRgb(255, 255, 255)}));
}

QTEST_MAIN(TestAnimatedImage)
#include "tst_animatedimage.moc"
