// THintBox drawn by the Qt canvas: shadow, outline, box and text on an image, and the window's
// own paint cycle (erase, then the box) on a real widget.

#include "controls/HintBox.h"
#include "platform/forms/CanvasPainterDevice.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {
// The box is not expected to draw magenta, so any pixel that still has this colour was left
// unpainted.
const QColor Marker(255, 0, 255);

// Paints the box onto an image prefilled with the marker colour, so that any pixel the box leaves
// alone still shows the marker.
QImage PaintOnImage(THintBox& box) {
    QImage image(box.Width(), box.Height(), QImage::Format_RGB32);
    image.fill(Marker);
    QPainter painter(&image);
    // The device covers the whole box, in the box's own coordinates starting at 0,0.
    CanvasPainterDevice device(&painter, {0, 0, box.Width(), box.Height()});
    box.PaintTo(device);
    return image;
}

// The edges of drawn text blend the font colour into the background, so text pixels are judged by
// range rather than by an exact colour.
bool IsBluish(const QColor& c) {
    return c.blue() > 150 && c.red() < 100 && c.green() < 100;
}
QString Where(int x, int y) {
    return QString("pixel %1,%2").arg(x).arg(y);
}
} // namespace

class TestHintBoxPixels : public QObject {
    Q_OBJECT
private slots:
    // The box takes the top-left (width−shadow)×(height−shadow) area, with a one-pixel black
    // outline and a clInfoBk fill. The shadow is the same size, offset by the shadow size both
    // ways. With 200 and 4, the box spans 0..195 and the shadow 4..199, so pixel 197,2 keeps the
    // marker.
    void shadowOutlineAndUnpaintedCorners_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("shadow");
        QTest::addColumn<int>("shadowColor");
        QTest::newRow("defaults") << 200 << 200 << 4 << clGray;
        QTest::newRow("help window look") << 273 << 329 << 4 << clBlue;
        QTest::newRow("wide shadow") << 90 << 60 << 9 << clRed;
    }
    void shadowOutlineAndUnpaintedCorners() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, shadow);
        QFETCH(int, shadowColor);
        THintBox box;
        box.SetShadowSize(shadow);
        box.SetBounds(0, 0, width, height);
        box.SetShadowColor(shadowColor);
        const QImage image = PaintOnImage(box);
        // These are exclusive limits, so the outline sits at right−1 and bottom−1.
        const int right = width - shadow;
        const int bottom = height - shadow;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                QColor expected = Marker;
                if (x < right && y < bottom) {
                    const bool edge = x == 0 || y == 0 || x == right - 1 || y == bottom - 1;
                    expected = edge ? QColor(Qt::black) : ColorToQColor(clInfoBk);
                } else if (x >= shadow && y >= shadow) {
                    expected = ColorToQColor(shadowColor);
                }
                QVERIFY2(image.pixelColor(x, y) == expected, qPrintable(Where(x, y)));
            }
    }

    // With markup off, the text is expected to start at 4,4 in a cell the size of the probe
    // canvas's text extent. The loop skips the outline and the shadow, and every pixel outside
    // that cell must be the background colour.
    void textIsDrawnInTheFontColourInsideItsRow() {
        THintBox box;
        box.SetHTMLFormatting(false);
        box.Font().SetColor(clBlue);
        TStringList lines(QStringList{"Hello"});
        box.SetLines(&lines);
        const QImage image = PaintOnImage(box);
        TCanvas probe;
        const TSize cell = probe.TextExtent("Hello");
        int blue = 0;
        for (int y = 1; y < 195; ++y)
            for (int x = 1; x < 195; ++x) {
                const QColor c = image.pixelColor(x, y);
                const bool inCell = x >= 4 && x < 4 + cell.cx && y >= 4 && y < 4 + cell.cy;
                if (inCell)
                    blue += IsBluish(c) ? 1 : 0;
                else
                    QVERIFY2(c == ColorToQColor(clInfoBk), qPrintable(Where(x, y)));
            }
        QVERIFY(blue > 10);
    }

    // Without the box, nothing is drawn except the text, so every other pixel shows the parent's
    // yellow. The region up to 100,30 is not checked so that blended text edges are allowed for.
    void withoutTheBoxEverythingIsTheParentBackground() {
        TCustomControl parent;
        parent.SetColor(clYellow);
        THintBox box(&parent);
        box.SetHintBox(false);
        box.SetHTMLFormatting(false);
        box.Font().SetColor(clBlue);
        TStringList lines(QStringList{"Hello"});
        box.SetLines(&lines);
        const QImage image = PaintOnImage(box);
        int blue = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (IsBluish(c))
                    ++blue;
                else if (x > 100 || y > 30)
                    QVERIFY2(c == QColor(Qt::yellow), qPrintable(Where(x, y)));
            }
        QVERIFY(blue > 10);
    }

    void theWindowIsErasedWithTheControlColourFirst_data() {
        QTest::addColumn<bool>("parentColor");
        QTest::addColumn<QColor>("corner");
        QTest::newRow("parent colour") << true << QColor(Qt::yellow);
        QTest::newRow("own control colour") << false << ColorToQColor(clWindow);
    }
    // grab() runs the widget's own paint cycle. The corners outside both the box and its shadow
    // show the erase colour: the parent's colour or the control's own. The pixel at 195,0 is the
    // outline's right column for the default 200-pixel box with a shadow of 4.
    void theWindowIsErasedWithTheControlColourFirst() {
        QFETCH(bool, parentColor);
        QFETCH(QColor, corner);
        TCustomControl parent;
        parent.SetColor(clYellow);
        parent.resize(300, 300);
        THintBox box(&parent);
        box.SetParentColor(parentColor);
        const QImage image = box.grab().toImage();
        QCOMPARE(image.size(), QSize(200, 200));
        QCOMPARE(image.pixelColor(199, 0), corner);
        QCOMPARE(image.pixelColor(0, 199), corner);
        QCOMPARE(image.pixelColor(100, 100), ColorToQColor(clInfoBk));
        QCOMPARE(image.pixelColor(199, 199), ColorToQColor(clGray));
        QCOMPARE(image.pixelColor(195, 0), QColor(Qt::black));
    }
};

QTEST_MAIN(TestHintBoxPixels)
#include "tst_hintbox_pixels.moc"
