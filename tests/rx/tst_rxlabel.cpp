// TRxLabel: the shadow and the caption on images, the automatic size, and the bottom alignment
// inside a single-border panel.

#include "RxPixels.h"
#include "platform/forms/TPanel.h"
#include "platform/rx/TRxLabel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(TShadowPosition)
Q_DECLARE_METATYPE(TAlignment)
Q_DECLARE_METATYPE(TAlign)

namespace {
const QString kComic = QStringLiteral("Comic Sans MS");

// A blue top-level window to put labels on; shown once its children are made, so that they show
// with it and what is grabbed is what a window shows.
struct Host {
    QWidget window;
    Host() {
        window.resize(400, 200);
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0, 0, 255));
        window.setPalette(palette);
    }
};

void SetFont(TRxLabel& label, int height, TColor color, TFontStyles style = 0) {
    label.Font().SetName(kComic);
    label.Font().SetHeight(height);
    label.Font().SetColor(color);
    label.Font().SetStyle(style);
}

QPoint Offset(TShadowPosition pos, int size) {
    switch (pos) {
    case spLeftTop:
        return {-size, -size};
    case spLeftBottom:
        return {-size, size};
    case spRightBottom:
        return {size, size};
    case spRightTop:
        return {size, -size};
    }
    return {};
}

// How much of the caption covers a pixel in a rendering that shows the caption red on black.
int Coverage(const QImage& textOnly, QPoint p) {
    if (!textOnly.rect().contains(p))
        return 0;
    return qRed(textOnly.pixel(p));
}
} // namespace

class TestRxLabel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shadowFollowsItsPosition_data();
    void shadowFollowsItsPosition();
    void shadowIsCutAtTheBox();
    void captionStartsOnePixelIn();
    void captionIsAlignedInTheTextRectangle_data();
    void captionIsAlignedInTheTextRectangle();
    void accessKeyIsUnderlined();
    void transparentLabelShowsItsParent();
    void autoSizeFitsTheCaption_data();
    void autoSizeFitsTheCaption();
    void shadowSideAddsToTheSize_data();
    void shadowSideAddsToTheSize();
    void refitsOnlyWhenItShould();
    void rightJustifiedKeepsItsRightEdge();
    void comicNeueLineHeights_data();
    void comicNeueLineHeights();
    void bottomAlignedInSingleBorderPanel();
    void bottomAlignmentFollowsHeightAndParent();
    void alignmentEdges_data();
    void alignmentEdges();
};

void TestRxLabel::initTestCase() {
    QVERIFY2(QFontInfo(MakeFont(kComic, 21)).family() == QLatin1String("Comic Neue"),
             "Comic Neue is not installed (fonts-comic-neue)");
}

void TestRxLabel::shadowFollowsItsPosition_data() {
    QTest::addColumn<TShadowPosition>("pos");
    QTest::addColumn<int>("size");
    QTest::newRow("left top by 2") << spLeftTop << 2;
    QTest::newRow("left top by 1") << spLeftTop << 1;
    QTest::newRow("left bottom by 2") << spLeftBottom << 2;
    QTest::newRow("right bottom by 3") << spRightBottom << 3;
    QTest::newRow("right top by 2") << spRightTop << 2;
}

// The caption is drawn red on black; the shadow green. Every green pixel must come from the caption
// moved by the shadow offset, and the caption must be drawn over it unchanged.
void TestRxLabel::shadowFollowsItsPosition() {
    QFETCH(TShadowPosition, pos);
    QFETCH(int, size);
    Host host;
    TRxLabel label(&host.window);
    // Bold and large, so that even a 1-pixel shadow shows clearly beside the strokes.
    SetFont(label, 32, clRed, static_cast<int>(TFontStyle::fsBold));
    label.SetColor(clBlack);
    label.SetCaption(QStringLiteral("HWk"));
    label.SetAutoSize(false);
    label.SetBounds(20, 20, 110, 50);
    label.SetShadowPos(pos);
    label.SetShadowSize(size);

    label.SetShadowColor(clBlack); // the shadow vanishes into the background
    const QImage textOnly = Rendered(label);
    label.SetShadowColor(0x00FF00); // pure green
    const QImage drawn = Rendered(label);

    const QPoint offset = Offset(pos, size);
    int fullShadowPixels = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QPoint p(x, y);
            const QRgb pixel = drawn.pixel(p);
            const int source = Coverage(textOnly, p - offset);
            const int caption = Coverage(textOnly, p);
            QVERIFY2(qRed(pixel) == caption,
                     qPrintable(QStringLiteral("caption changed at %1,%2").arg(x).arg(y)));
            if (source == 0)
                QVERIFY2(qGreen(pixel) == 0,
                         qPrintable(QStringLiteral("stray shadow at %1,%2").arg(x).arg(y)));
            // Where the moved caption covers a pixel fully, the shadow shows at least as much as
            // the caption drawn over it leaves uncovered (text blending is not linear).
            if (source == 255) {
                QVERIFY2(qGreen(pixel) >= 255 - caption - 2 && (caption > 0 || qGreen(pixel) == 255),
                         qPrintable(QStringLiteral("missing shadow at %1,%2: green %3, caption %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(qGreen(pixel))
                                        .arg(caption)));
                fullShadowPixels += caption < 128;
            }
            if (caption == 255)
                QCOMPARE(At(drawn, x, y), Rgb(255, 0, 0));
        }
    }
    QVERIFY(fullShadowPixels >= 10 * size);
}

// A shadow big enough to leave the box at the top and left is cut at the box edges: the caption's
// ink nine pixels right of and below the corner is what the first row and column show, and
// nothing lands on the parent around the box.
void TestRxLabel::shadowIsCutAtTheBox() {
    Host host;
    TRxLabel label(&host.window);
    SetFont(label, 21, clRed);
    label.SetColor(clBlack);
    label.SetShadowColor(clBlack);
    label.SetCaption(QStringLiteral("EE"));
    label.SetShadowSize(9);
    label.SetBounds(30, 30, label.Width(), label.Height());
    host.window.show();
    const QImage textOnly = Rendered(label);
    label.SetShadowColor(clWhite);
    const QImage window = Rendered(host.window);
    const QRect box = label.geometry();

    int topRow = 0, leftColumn = 0;
    for (int x = 0; x < box.width(); ++x)
        if (Coverage(textOnly, {x + 9, 9}) == 255 && Coverage(textOnly, {x, 0}) == 0) {
            QCOMPARE(At(window, box.left() + x, box.top()), Rgb(255, 255, 255));
            ++topRow;
        }
    for (int y = 0; y < box.height(); ++y)
        if (Coverage(textOnly, {9, y + 9}) == 255 && Coverage(textOnly, {0, y}) == 0) {
            QCOMPARE(At(window, box.left(), box.top() + y), Rgb(255, 255, 255));
            ++leftColumn;
        }
    QVERIFY2(topRow > 0 && leftColumn > 0, "the caption's ink does not reach the edges; change it");

    const QRgb parent = Rgb(0, 0, 255);
    for (int y = box.top() - 10; y < box.bottom() + 10; ++y)
        for (int x = box.left() - 10; x < box.right() + 10; ++x)
            if (!box.contains(x, y))
                QVERIFY2(At(window, x, y) == parent,
                         qPrintable(QStringLiteral("drawn outside at %1,%2").arg(x).arg(y)));
}

// The text rectangle is the box less one pixel at the left: the caption is drawn there, at the top.
void TestRxLabel::captionStartsOnePixelIn() {
    TRxLabel label;
    SetFont(label, 21, clRed);
    label.SetColor(clBlack);
    label.SetShadowSize(0);
    label.SetCaption(QStringLiteral("Hi"));
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 40, 30);

    QImage expected(40, 30, QImage::Format_RGB32);
    expected.fill(Qt::black);
    QPainter painter(&expected);
    const QFont font = MakeFont(kComic, 21);
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.drawText(1, QFontMetrics(font).ascent(), QStringLiteral("Hi"));
    painter.end();
    QCOMPARE(Rendered(label), expected);
}

void TestRxLabel::captionIsAlignedInTheTextRectangle_data() {
    QTest::addColumn<TAlignment>("alignment");
    QTest::addColumn<int>("boxWidth");
    QTest::newRow("centred, even spare") << taCenter << 200;
    QTest::newRow("centred, odd spare") << taCenter << 201;
    QTest::newRow("right-justified") << taRightJustify << 200;
}

// A centred or right-justified caption is the left-justified drawing moved right by all or half
// of the spare width of the text rectangle (the box less one pixel on each side).
void TestRxLabel::captionIsAlignedInTheTextRectangle() {
    QFETCH(TAlignment, alignment);
    QFETCH(int, boxWidth);
    Host host;
    TRxLabel label(&host.window);
    SetFont(label, 16, clBlue);
    label.SetCaption(QStringLiteral("by Tolvane"));
    const int textWidth = label.Width() - 2;
    label.SetAutoSize(false);
    label.SetWidth(boxWidth);
    const QImage left = Rendered(label);
    label.SetAlignment(alignment);
    const QImage aligned = Rendered(label);

    const int spare = boxWidth - 2 - textWidth;
    const int shift = alignment == taCenter ? spare / 2 : spare;
    QVERIFY(shift > 0);
    QVERIFY(left != aligned);
    for (int y = 0; y < aligned.height(); ++y)
        for (int x = 0; x < aligned.width(); ++x) {
            const QRgb expected = x - shift >= 0 ? At(left, x - shift, y) : Rgb(clBtnFace);
            QVERIFY2(At(aligned, x, y) == expected, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
        }
}

// "&C" underlines the C and nothing else; "&&" draws a single "&".
void TestRxLabel::accessKeyIsUnderlined() {
    Host host;
    TRxLabel plain(&host.window);
    TRxLabel marked(&host.window);
    for (TRxLabel* label : {&plain, &marked}) {
        SetFont(*label, 21, clBlue);
        label->SetShadowSize(0);
    }
    plain.SetCaption(QStringLiteral("Code"));
    marked.SetCaption(QStringLiteral("&Code"));
    QCOMPARE(marked.size(), plain.size());
    const QImage a = Rendered(plain);
    const QImage b = Rendered(marked);
    const QFontMetrics metrics(MakeFont(kComic, 21));
    const int cEnd = 1 + metrics.horizontalAdvance(QLatin1Char('C'));
    int underlinePixels = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                QVERIFY2(
                    y >= metrics.ascent() && x <= cEnd + 1,
                    qPrintable(QStringLiteral("difference outside the underline at %1,%2").arg(x).arg(y)));
                ++underlinePixels;
            }
    QVERIFY(underlinePixels >= cEnd - 3);

    TRxLabel doubled(&host.window);
    TRxLabel literal(&host.window);
    for (TRxLabel* label : {&doubled, &literal}) {
        SetFont(*label, 21, clBlue);
        label->SetShadowSize(0);
    }
    literal.SetShowAccelChar(false);
    doubled.SetCaption(QStringLiteral("A&&B"));
    literal.SetCaption(QStringLiteral("A&B"));
    QCOMPARE(doubled.size(), literal.size());
    QCOMPARE(Rendered(doubled), Rendered(literal));
}

void TestRxLabel::transparentLabelShowsItsParent() {
    Host host;
    TRxLabel label(&host.window);
    SetFont(label, 16, clRed);
    label.SetCaption(QStringLiteral("i"));
    label.SetAutoSize(false);
    label.SetBounds(10, 10, 60, 30);
    host.window.show();
    QCOMPARE(At(Rendered(host.window), 65, 35), Rgb(clBtnFace));
    label.SetTransparent(true);
    QCOMPARE(At(Rendered(host.window), 65, 35), Rgb(0, 0, 255));
}

void TestRxLabel::autoSizeFitsTheCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("expectedTextWidth");
    const int underline = static_cast<int>(TFontStyle::fsUnderline);
    const QFontMetrics m21(MakeFont(kComic, 21));
    const QFontMetrics m15(MakeFont(kComic, 15, underline));
    QTest::newRow("Code:") << QStringLiteral("Code:") << 21 << 0
                           << m21.horizontalAdvance(QStringLiteral("Code:"));
    QTest::newRow("empty measures one blank")
        << QString() << 21 << 0 << m21.horizontalAdvance(QLatin1Char(' '));
    QTest::newRow("access key not measured")
        << QStringLiteral("&Code") << 21 << 0 << m21.horizontalAdvance(QStringLiteral("Code"));
    QTest::newRow("double ampersand measures one")
        << QStringLiteral("A&&B") << 21 << 0 << m21.horizontalAdvance(QStringLiteral("A&B"));
    QTest::newRow("tab to the next stop of eight average widths")
        << QStringLiteral("a\tb") << 21 << 0
        << 8 * m21.averageCharWidth() + m21.horizontalAdvance(QLatin1Char('b'));
    QTest::newRow("search title, two blanks, underlined")
        << QStringLiteral("Website  Name Search") << 15 << underline
        << m15.horizontalAdvance(QStringLiteral("Website  Name Search"));
}

// Width: the text plus 2; height: the font's line height.
void TestRxLabel::autoSizeFitsTheCaption() {
    QFETCH(QString, caption);
    QFETCH(int, height);
    QFETCH(int, style);
    QFETCH(int, expectedTextWidth);
    TRxLabel label;
    SetFont(label, height, clBlue, style);
    label.SetCaption(QStringLiteral("something else first"));
    label.SetCaption(caption);
    QCOMPARE(label.Width(), expectedTextWidth + 2);
    QCOMPARE(label.Height(), DesignedLineHeight(label.Font().Name(), label.Font().Height()));
}

void TestRxLabel::shadowSideAddsToTheSize_data() {
    QTest::addColumn<TShadowPosition>("pos");
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<int>("extraHeight");
    QTest::newRow("left top adds nothing") << spLeftTop << 0 << 0;
    QTest::newRow("left bottom adds height") << spLeftBottom << 0 << 3;
    QTest::newRow("right bottom adds both") << spRightBottom << 3 << 3;
    QTest::newRow("right top adds width") << spRightTop << 3 << 0;
}

void TestRxLabel::shadowSideAddsToTheSize() {
    QFETCH(TShadowPosition, pos);
    QFETCH(int, extraWidth);
    QFETCH(int, extraHeight);
    TRxLabel reference;
    TRxLabel label;
    for (TRxLabel* l : {&reference, &label}) {
        SetFont(*l, 16, clBlue);
        l->SetCaption(QStringLiteral("Velmoran"));
        l->SetShadowSize(3);
    }
    label.SetShadowPos(pos);
    QCOMPARE(label.Width(), reference.Width() + extraWidth);
    QCOMPARE(label.Height(), reference.Height() + extraHeight);
}

// The box is refitted on a change of caption, font or shadow size and when AutoSize is switched
// on; never while AutoSize is off, and not when AutoSize is set to the value it has.
void TestRxLabel::refitsOnlyWhenItShould() {
    TRxLabel label;
    SetFont(label, 16, clBlue);
    label.SetCaption(QStringLiteral("por Tolvane"));
    label.SetBounds(192, 56, label.Width(), label.Height());
    const QSize fitted = label.size();

    label.SetWidth(300);
    label.SetAutoSize(true); // already on: nothing happens
    QCOMPARE(label.Width(), 300);

    label.SetAutoSize(false);
    label.SetCaption(QStringLiteral("by Tolvane"));
    label.Font().SetHeight(32);
    QCOMPARE(label.size(), QSize(300, fitted.height()));

    label.SetAutoSize(true);
    const QFontMetrics big(MakeFont(kComic, 32));
    QCOMPARE(label.size(), QSize(big.horizontalAdvance(QStringLiteral("by Tolvane")) + 2, DesignedLineHeight(kComic, 32)));
    QCOMPARE(label.pos(), QPoint(192, 56));

    label.SetShadowPos(spRightBottom);
    const QSize before = label.size();
    label.SetShadowSize(5);
    QCOMPARE(label.size(), before + QSize(4, 4)); // from the default 1 to 5

    label.Font().SetStyle(static_cast<int>(TFontStyle::fsBold));
    const QFontMetrics bold(MakeFont(kComic, 32, static_cast<int>(TFontStyle::fsBold)));
    QCOMPARE(label.Width(), bold.horizontalAdvance(QStringLiteral("by Tolvane")) + 2 + 5);
    QCOMPARE(label.pos(), QPoint(192, 56));
}

void TestRxLabel::rightJustifiedKeepsItsRightEdge() {
    TRxLabel label;
    SetFont(label, 16, clBlue);
    label.SetAlignment(taRightJustify);
    label.SetCaption(QStringLiteral("Website:"));
    label.SetBounds(100, 10, label.Width(), label.Height());
    const int right = label.geometry().right();
    label.SetCaption(QStringLiteral("Emplacement du site:"));
    QCOMPARE(label.geometry().right(), right);
    QVERIFY(label.Left() < 100);
    QCOMPARE(label.Top(), 10);
}

void TestRxLabel::comicNeueLineHeights_data() {
    QTest::addColumn<int>("characterHeight");
    QTest::addColumn<int>("designedLineHeight");
    QTest::newRow("15") << 15 << 20;
    QTest::newRow("16") << 16 << 23;
    QTest::newRow("21") << 21 << 29;
    QTest::newRow("32") << 32 << 45;
}

// The labels keep the designed line heights whatever the substitute face measures; the face's own
// metrics are reported beside them.
void TestRxLabel::comicNeueLineHeights() {
    QFETCH(int, characterHeight);
    QFETCH(int, designedLineHeight);
    TRxLabel label;
    SetFont(label, characterHeight, clBlue);
    label.SetCaption(QStringLiteral("Velmoran"));
    const QFont font = label.Font().ToQFont();
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Comic Neue"));
    QCOMPARE(QFontInfo(font).pixelSize(), characterHeight);
    // The substitute keeps the designed face's line heights, so every box keeps its designed size.
    QCOMPARE(label.Height(), designedLineHeight);
    const QFontMetrics metrics(font);
    qInfo("Comic Neue %d: line height %d (designed %d; ascent %d, descent %d, line spacing %d), "
          "\"Velmoran\" %d x %d",
          characterHeight, label.Height(), designedLineHeight, metrics.ascent(), metrics.descent(),
          metrics.lineSpacing(), label.Width(), label.Height());
}

// The field labels: in a 145 x 34 single-border panel with its 1-pixel raised bevel, a label
// aligned to the bottom spans the 139-pixel inner width and rests on the inner bottom edge; one
// taller than the inner height lies over the top bevel line between the side lines.
void TestRxLabel::bottomAlignedInSingleBorderPanel() {
    Host host;
    TPanel panel(&host.window);
    panel.SetBorderStyle(bsSingle);
    panel.SetBounds(8, 112, 145, 34);
    TRxLabel label(panel.Client());
    SetFont(label, 21, clBlue);
    label.SetShadowSize(2);
    label.SetAlign(alBottom);
    label.SetCaption(QStringLiteral("Code:"));
    host.window.show();
    const int lineHeight = DesignedLineHeight(label.Font().Name(), label.Font().Height());
    QCOMPARE(label.geometry(), QRect(1, 29 - lineHeight, 139, lineHeight));

    // What the language commands then do: AutoSize off and a height of 29, then of 28.
    label.SetAutoSize(false);
    label.SetHeight(29);
    QCOMPARE(label.geometry(), QRect(1, 0, 139, 29));

    const QPoint client = panel.Client()->geometry().topLeft();
    QCOMPARE(client, QPoint(2, 2));
    const QImage covered = Rendered(panel);
    const QRgb face = Rgb(clBtnFace), light = Rgb(clBtnHighlight), dark = Rgb(clBtnShadow);
    const int top = client.y();
    QCOMPARE(At(covered, client.x() + 0, top), light);       // left bevel line
    QCOMPARE(At(covered, client.x() + 139, top), face);      // the label's last column, over the top line
    QCOMPARE(At(covered, client.x() + 140, top), dark);      // right bevel line
    QCOMPARE(At(covered, client.x() + 139, top + 29), dark); // bottom bevel line below the label
    QCOMPARE(At(covered, client.x() + 140, top + 28), dark);
    int lightOnTopRow = 0;
    for (int x = 1; x <= 139; ++x)
        lightOnTopRow += At(covered, client.x() + x, top) == light;
    // Only the shadow of a caption could bring highlight pixels to the top row: none reaches it.
    QCOMPARE(lightOnTopRow, 0);

    label.SetHeight(28);
    QCOMPARE(label.geometry(), QRect(1, 1, 139, 28));
    const QImage uncovered = Rendered(panel);
    for (int x = 0; x <= 139; ++x)
        QVERIFY2(At(uncovered, client.x() + x, top) == light, qPrintable(QString::number(x)));
    QCOMPARE(At(uncovered, client.x() + 139, top + 1), face);
}

void TestRxLabel::bottomAlignmentFollowsHeightAndParent() {
    Host host;
    TPanel panel(&host.window);
    panel.SetBorderStyle(bsSingle);
    panel.SetBounds(360, 72, 73, 34);
    host.window.show();
    auto label = std::make_unique<TRxLabel>();
    SetFont(*label, 21, clBlue);
    label->SetCaption(QStringLiteral("Memo:"));
    label->SetAlign(alBottom);
    const int lineHeight = label->Height();
    label->setParent(panel.Client());
    QCOMPARE(label->geometry(), QRect(1, 29 - lineHeight, 67, lineHeight));

    // The alignment overrides the width and the top that the automatic size gives.
    label->SetCaption(QStringLiteral("A much longer caption than the panel"));
    QCOMPARE(label->geometry(), QRect(1, 29 - lineHeight, 67, lineHeight));
    label->Font().SetHeight(32);
    const int bigLine = label->Height();
    QVERIFY(bigLine > lineHeight);
    QCOMPARE(label->geometry(), QRect(1, 29 - bigLine, 67, bigLine));

    // Moving it by hand does not unseat it.
    label->SetAutoSize(false);
    label->SetTop(5);
    label->SetLeft(20);
    QCOMPARE(label->geometry(), QRect(1, 29 - bigLine, 67, bigLine));

    // The parent's size and inner area drive it.
    panel.SetBounds(360, 72, 120, 50);
    QCOMPARE(label->geometry(), QRect(1, 45 - bigLine, 114, bigLine));
    panel.SetBevelOuter(bvNone);
    QCOMPARE(label->geometry(), QRect(0, 46 - bigLine, 116, bigLine));
}

void TestRxLabel::alignmentEdges_data() {
    QTest::addColumn<TAlign>("align");
    QTest::addColumn<QRect>("expected");
    // Inner area of a 100 x 60 panel without border and with a 1-pixel bevel: 1, 1, 98 x 58.
    QTest::newRow("none keeps the bounds") << alNone << QRect(10, 12, 30, 20);
    QTest::newRow("top") << alTop << QRect(1, 1, 98, 20);
    QTest::newRow("bottom") << alBottom << QRect(1, 39, 98, 20);
    QTest::newRow("left") << alLeft << QRect(1, 1, 30, 58);
    QTest::newRow("right") << alRight << QRect(69, 1, 30, 58);
    QTest::newRow("client") << alClient << QRect(1, 1, 98, 58);
}

void TestRxLabel::alignmentEdges() {
    QFETCH(TAlign, align);
    QFETCH(QRect, expected);
    TPanel panel;
    panel.SetBounds(0, 0, 100, 60);
    TRxLabel label(panel.Client());
    panel.show();
    label.SetAutoSize(false);
    label.SetBounds(10, 12, 30, 20);
    label.SetAlign(align);
    QCOMPARE(label.geometry(), expected);
}

QTEST_MAIN(TestRxLabel)
#include "tst_rxlabel.moc"
