// TCanvas: its rectangle and text rules on a real QImage, and its measures on the fixed-metrics
// backend.

#include "platform/forms/CanvasFixedMetrics.h"
#include "platform/forms/CanvasPainterDevice.h"
#include "platform/forms/TCanvas.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {
const QColor Marker(255, 0, 255);

QImage MarkedImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Marker);
    return image;
}

// An image prefilled with the marker colour and a canvas drawing on it.
struct ImageCanvas {
    QImage image;
    QPainter painter;
    CanvasPainterDevice device;
    TCanvas canvas;

    ImageCanvas(int w, int h)
        : image(MarkedImage(w, h)), painter(&image), device(&painter, {0, 0, w, h}), canvas(&device) {}

    QColor At(int x, int y) {
        if (painter.isActive())
            painter.end();
        return image.pixelColor(x, y);
    }
};

bool IsBluish(const QColor& c) {
    return c.blue() > 120 && c.red() < 120 && c.green() < 120;
}
} // namespace

class TestCanvas : public QObject {
    Q_OBJECT
private slots:
    void fillRectCoversRightAndBottomExclusive() {
        ImageCanvas ic(20, 20);
        ic.canvas.Brush().SetColor(clRed);
        ic.canvas.FillRect({2, 3, 7, 9});
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= 2 && x < 7 && y >= 3 && y < 9;
                QCOMPARE(ic.At(x, y), inside ? QColor(Qt::red) : Marker);
            }
    }

    void rectangleOutlinesEdgePixelsAndFillsInside_data() {
        QTest::addColumn<int>("penWidth");
        QTest::newRow("default pen") << 1;
        QTest::newRow("2-pixel pen") << 2;
    }
    void rectangleOutlinesEdgePixelsAndFillsInside() {
        QFETCH(int, penWidth);
        ImageCanvas ic(20, 20);
        QCOMPARE(ic.canvas.Pen().Color(), clBlack);
        QCOMPARE(ic.canvas.Pen().Width(), 1);
        ic.canvas.Pen().SetWidth(penWidth);
        ic.canvas.Brush().SetColor(clYellow);
        ic.canvas.Rectangle(2, 3, 12, 15);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool area = x >= 2 && x < 12 && y >= 3 && y < 15;
                const bool edge =
                    x < 2 + penWidth || x >= 12 - penWidth || y < 3 + penWidth || y >= 15 - penWidth;
                const QColor expected = !area ? Marker : edge ? QColor(Qt::black) : QColor(Qt::yellow);
                QVERIFY2(ic.At(x, y) == expected, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
    }

    void textOutPaintsItsCellInTheBrushColour() {
        ImageCanvas ic(120, 40);
        ic.canvas.Brush().SetColor(clRed);
        ic.canvas.Font().SetColor(clBlue);
        const TSize cell = ic.canvas.TextExtent("Hi");
        QVERIFY(cell.cx > 0 && cell.cy > 0);
        ic.canvas.TextOut(5, 6, "Hi");
        int blue = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                const QColor c = ic.At(x, y);
                const bool inCell = x >= 5 && x < 5 + cell.cx && y >= 6 && y < 6 + cell.cy;
                if (!inCell)
                    QVERIFY2(c == Marker, qPrintable(QString("pixel %1,%2 outside the cell").arg(x).arg(y)));
                else if (IsBluish(c))
                    ++blue;
                else
                    QVERIFY2(c.red() > 100, qPrintable(QString("pixel %1,%2 in the cell").arg(x).arg(y)));
            }
        QVERIFY(blue > 5);
        QCOMPARE(ic.At(5, 6), QColor(Qt::red));
        QCOMPARE(ic.At(5 + cell.cx - 1, 6 + cell.cy - 1), QColor(Qt::red));
    }

    void textOutWithClearBrushLeavesTheBackground() {
        ImageCanvas ic(120, 40);
        ic.canvas.Brush().SetStyle(TBrushStyle::bsClear);
        ic.canvas.Font().SetColor(clBlue);
        ic.canvas.TextOut(5, 6, "Hi");
        int blue = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                // Only the marker, the glyphs and their blend with the marker: never a filled cell.
                const QColor c = ic.At(x, y);
                QVERIFY2(c.blue() > 200 && c.green() < 40, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
                blue += IsBluish(c) ? 1 : 0;
            }
        QVERIFY(blue > 5);
        QCOMPARE(ic.At(5, 6), Marker);
    }

    void measuresFollowTheCanvasFont() {
        ImageCanvas ic(10, 10);
        QCOMPARE(ic.canvas.Font().Face(), DefaultCanvasFont());
        const int height = ic.canvas.TextHeight("Wg");
        QVERIFY(height >= 11);
        QCOMPARE(ic.canvas.TextHeight(""), height);
        QCOMPARE(ic.canvas.TextWidth(""), 0);
        const int one = ic.canvas.TextWidth("m");
        QVERIFY(one > 0);
        QVERIFY(ic.canvas.TextWidth("mm") > one);
        ic.canvas.Font().SetStyle(static_cast<int>(TFontStyle::fsBold));
        QVERIFY(ic.canvas.TextWidth("mmmmmmmmmm") > 10 * one);
    }

    void unboundCanvasMeasuresButDrawsNothing() {
        TCanvas canvas;
        QVERIFY(canvas.TextWidth("abc") > 0);
        QVERIFY(canvas.ClipRect().IsEmpty());
        canvas.FillRect({0, 0, 10, 10});
        canvas.Rectangle(0, 0, 10, 10);
        canvas.TextOut(0, 0, "abc");
    }

    void tabbedExtentUsesDefaultStops_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // 6 pixels a character, so a stop every 48 pixels (every 56 in bold, 7 pixels a character).
        QTest::newRow("empty") << "" << false << 0 << 0;
        QTest::newRow("no tab") << "abc" << false << 18 << 13;
        QTest::newRow("tab alone") << "\t" << false << 48 << 13;
        QTest::newRow("text, tab, text") << "ab\tc" << false << 54 << 13;
        QTest::newRow("two tabs") << "a\t\tb" << false << 102 << 13;
        QTest::newRow("text exactly on a stop") << "abcdefgh\tx" << false << 102 << 13;
        QTest::newRow("bold stops") << "a\tb" << true << 63 << 13;
        QTest::newRow("trailing tab") << "a\t" << false << 48 << 13;
    }
    void tabbedExtentUsesDefaultStops() {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(int, width);
        QFETCH(int, height);
        CanvasFixedMetrics device({0, 0, 100, 100});
        TCanvas canvas(&device);
        canvas.Font().SetStyle(bold ? static_cast<int>(TFontStyle::fsBold) : 0);
        QCOMPARE(canvas.TabbedTextExtent(text), (TSize{width, height}));
    }
};

QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
