// THintBox layout on the fixed-metrics canvas (6 pixels a character, 7 in bold, 13 a line unless a
// case says otherwise): frame, word wrap, vertical cut-off, alignment and inline styles.

#include "HintBoxFixture.h"

#include <QtTest>

namespace {
QString Xs(int n) {
    return QString(n, u'x');
}
constexpr TFontStyles Bold = static_cast<int>(TFontStyle::fsBold);
constexpr TFontStyles Italic = static_cast<int>(TFontStyle::fsItalic);
constexpr TFontStyles Underline = static_cast<int>(TFontStyle::fsUnderline);
} // namespace

class TestHintBoxLayout : public QObject {
    Q_OBJECT
private slots:
    void frameIsShadowThenOutlinedBox_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("shadow");
        QTest::addColumn<bool>("markup");
        QTest::newRow("200 x 200, shadow 4, plain") << 200 << 200 << 4 << false;
        QTest::newRow("200 x 200, shadow 4, markup") << 200 << 200 << 4 << true;
        QTest::newRow("120 x 90, shadow 10") << 120 << 90 << 10 << false;
        QTest::newRow("no shadow") << 60 << 40 << 0 << true;
    }
    void frameIsShadowThenOutlinedBox() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, shadow);
        QFETCH(bool, markup);
        FixedBox fb(width - shadow + 4, height - shadow + 4);
        fb.box.SetShadowSize(shadow);
        QCOMPARE(fb.box.Width(), width);
        fb.box.SetHTMLFormatting(markup);
        fb.box.SetShadowColor(clBlue);
        QVERIFY(fb.Paint().isEmpty());
        const TRect boxRect{0, 0, width - shadow, height - shadow};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::optional<TColor> expected;
                if (boxRect.Contains(x, y)) {
                    const bool edge = x == 0 || y == 0 || x == boxRect.Right - 1 || y == boxRect.Bottom - 1;
                    expected = edge ? clBlack : clInfoBk;
                } else if (x >= shadow && y >= shadow) {
                    expected = clBlue;
                }
                // The corner squares at the top right and bottom left are left to the erase.
                QVERIFY2(fb.FilledColorAt(x, y) == expected,
                         qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
    }

    void textStartsInsideTheBoxAndWrapsAtTheUsableWidth_data() {
        QTest::addColumn<bool>("drawBox");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("drawn");
        // 4 pixels a character: usable width 188 with the box (47 characters), 196 without (49).
        QTest::newRow("box: exactly the usable width fits") << true << Xs(47) << QStringList{"4,4 " + Xs(47)};
        QTest::newRow("box: one more wraps") << true << Xs(48) << QStringList{"4,4 " + Xs(47), "4,17 x"};
        QTest::newRow("no box: W - S fits") << false << Xs(49) << QStringList{"0,0 " + Xs(49)};
        QTest::newRow("no box: one more wraps") << false << Xs(50) << QStringList{"0,0 " + Xs(49), "0,13 x"};
    }
    void textStartsInsideTheBoxAndWrapsAtTheUsableWidth() {
        QFETCH(bool, drawBox);
        QFETCH(QString, line);
        QFETCH(QStringList, drawn);
        for (const bool markup : {false, true}) {
            FixedBox fb(200, 200, 4, 4);
            fb.box.SetHTMLFormatting(markup);
            fb.box.SetHintBox(drawBox);
            fb.SetLines({line});
            QCOMPARE(fb.Paint(), drawn);
        }
    }

    void plainWrap_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("drawn");
        QTest::newRow("break at the last space")
            << QStringList{"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd"}
            << QStringList{"4,4 aaaaaaaaa bbbbbbbbb ccccccccc", "4,17 ddddddddd"};
        QTest::newRow("the overflowing character is a space")
            << QStringList{QString(31, u'a') + " b"} << QStringList{"4,4 " + QString(31, u'a'), "4,17 b"};
        QTest::newRow("row without a space: next row begins with the overflowing character")
            << QStringList{Xs(40)} << QStringList{"4,4 " + Xs(31), "4,17 " + Xs(9)};
        QTest::newRow("three rows")
            << QStringList{"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff gggg"}
            << QStringList{"4,4 aaaaaaaaa bbbbbbbbb ccccccccc", "4,17 ddddddddd eeeeeeeee fffffffff",
                           "4,30 gggg"};
        QTest::newRow("an empty entry leaves a blank row")
            << QStringList{"one", "", "two"} << QStringList{"4,4 one", "4,30 two"};
        QTest::newRow("markup is text")
            << QStringList{"<B>x</B>", "<CENTER>y"} << QStringList{"4,4 <B>x</B>", "4,17 <CENTER>y"};
        QTest::newRow("blanks are kept")
            << QStringList{"  two in front", " "} << QStringList{"4,4   two in front", "4,17  "};
    }
    void plainWrap() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, drawn);
        FixedBox fb(200, 200);
        fb.box.SetHTMLFormatting(false);
        fb.SetLines(lines);
        QCOMPARE(fb.Paint(), drawn);
    }

    void aRowIsDrawnOnlyWhenItsBottomIsAboveTheBox_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("drawn");
        // 12-pixel lines in R = (4, 4, 196, 196): row 14 ends at 184, row 15 would end exactly at 196.
        QStringList seventeen, fifteenDrawn, fourteen, fourteenDrawn;
        for (int k = 0; k < 17; ++k) {
            seventeen.append(QString("L%1").arg(k));
            if (k < 15)
                fifteenDrawn.append(QString("4,%1 L%2").arg(4 + 12 * k).arg(k));
            if (k < 14) {
                fourteen.append(seventeen.last());
                fourteenDrawn.append(fifteenDrawn.last());
            }
        }
        QTest::newRow("lines past the bottom are skipped") << seventeen << fifteenDrawn;
        QTest::newRow("the paint ends at a wrapped row that does not fit")
            << (fourteen +
                QStringList{"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff gggg", "after"})
            << (fourteenDrawn + QStringList{"4,172 aaaaaaaaa bbbbbbbbb ccccccccc"});
    }
    void aRowIsDrawnOnlyWhenItsBottomIsAboveTheBox() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, drawn);
        for (const bool markup : {false, true}) {
            FixedBox fb(200, 200, 6, 7, 12);
            fb.box.SetHTMLFormatting(markup);
            fb.SetLines(lines);
            QCOMPARE(fb.Paint(), drawn);
        }
    }

    void withoutTheBoxTextSitsOnTheParentBackground() {
        TCustomControl parent;
        parent.SetColor(clYellow);
        FixedBox fb(200, 100);
        fb.box.setParent(&parent);
        fb.box.SetHintBox(false);
        fb.box.SetHTMLFormatting(false);
        fb.box.Font().SetColor(clBlue);
        fb.SetLines({"hello"});
        QCOMPARE(fb.Paint(), QStringList{"0,0 hello"});
        QCOMPARE(fb.device.Texts().first().Color, clBlue);
        QVERIFY(!fb.device.Fills().isEmpty());
        QCOMPARE(fb.device.Fills().first().Rect, (TRect{0, 0, 200, 100}));
        // No shadow, no outline: everything filled is the parent's background, text cells included.
        for (const auto& fill : fb.device.Fills())
            QCOMPARE(fill.Color, clYellow);
    }

    void textCellsAreOpaqueInTheBoxColour() {
        FixedBox fb(200, 200);
        fb.box.SetColor(clWhite);
        fb.box.Font().SetColor(clRed);
        fb.SetLines({"<B>ab</B>c"});
        QCOMPARE(fb.Paint(), QStringList({"4,4 ab [B]", "18,4 c"}));
        const auto& fills = fb.device.Fills();
        QCOMPARE(fills.last().Rect, (TRect{18, 4, 24, 17}));
        QCOMPARE(fills.last().Color, clWhite);
        QCOMPARE(fb.device.Texts().first().Color, clRed);
    }

    void alignment_data() {
        QTest::addColumn<bool>("drawBox");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("drawn");
        // 5 pixels a character: 20 characters are 100 pixels wide.
        QTest::newRow("box, left") << true << Xs(20) << "4,4 " + Xs(20);
        QTest::newRow("box, centre") << true << "<CENTER>" + Xs(20) << "46,4 " + Xs(20);
        QTest::newRow("box, right") << true << "<RIGHT>" + Xs(20) << "92,4 " + Xs(20);
        QTest::newRow("box, centre of an odd gap") << true << "<CENTER>" + Xs(19) << "48,4 " + Xs(19);
        QTest::newRow("no box, left") << false << Xs(20) << "0,0 " + Xs(20);
        QTest::newRow("no box, centre") << false << "<CENTER>" + Xs(20) << "46,0 " + Xs(20);
        QTest::newRow("no box, right") << false << "<RIGHT>" + Xs(20) << "96,0 " + Xs(20);
    }
    void alignment() {
        QFETCH(bool, drawBox);
        QFETCH(QString, line);
        QFETCH(QString, drawn);
        FixedBox fb(200, 200, 5, 7);
        fb.box.SetHintBox(drawBox);
        fb.SetLines({line});
        QCOMPARE(fb.Paint(), QStringList{drawn});
    }

    void markupDrawing_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("drawn");
        QTest::newRow("bold then plain")
            << QStringList{"<B>Bold</B> text"} << QStringList{"4,4 Bold [B]", "32,4  text"};
        QTest::newRow("style flows across lines; tags-only line takes no row")
            << QStringList{"<I>open", "still italic", "<B>", "both</I>", "bold"}
            << QStringList{"4,4 open [I]", "4,17 still italic [I]", "4,30 both [BI]", "4,43 bold [B]"};
        QTest::newRow("blank row, and no row for tags only")
            << QStringList{"first", "", "<U>", "third"} << QStringList{"4,4 first", "4,30 third [U]"};
        QTest::newRow("closing a style that is off changes nothing")
            << QStringList{"</B>x"} << QStringList{"4,4 x"};
        QTest::newRow("unknown tags are text in the current style")
            << QStringList{"<I>a<X>b", "<>c"}
            << QStringList{"4,4 a<X> [I]", "28,4 b [I]", "4,17 <> [I]", "16,17 c [I]"};
        QTest::newRow("style flows across wrapped rows")
            << QStringList{"<B>aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd"}
            << QStringList{"4,4 aaaaaaaaa bbbbbbbbb [B]", "4,17 ccccccccc ddddddddd [B]"};
        QTest::newRow("a line whose markup width fits is not wrapped")
            << QStringList{"<U>" + Xs(30) + "</U>"} << QStringList{"4,4 " + Xs(30) + " [U]"};
        QTest::newRow("rows cut with tags counted, placed by drawn width")
            << QStringList{"<CENTER><B>aaaaaaaaa</B> bbbbbbbbb ccccccccc ddddddddd"}
            << QStringList{"34,4 aaaaaaaaa [B]", "97,4  bbbbbbbbb", "39,17 ccccccccc ddddddddd"};
        QTest::newRow("block tags cut display lines") << QStringList{"one<BR><RIGHT>two</RIGHT> three"}
                                                      << QStringList{"4,4 one", "174,17 two", "4,30 three"};
    }
    void markupDrawing() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, drawn);
        FixedBox fb(200, 200);
        fb.SetLines(lines);
        QCOMPARE(fb.Paint(), drawn);
    }

    void everyMarkupPaintStartsPlain() {
        FixedBox fb(200, 200);
        fb.SetLines({"first", "<I>second"});
        const QStringList expected{"4,4 first", "4,17 second [I]"};
        QCOMPARE(fb.Paint(), expected);
        QCOMPARE(fb.box.Canvas()->Font().Style(), Italic);
        QCOMPARE(fb.Paint(), expected);
    }

    void aPlainPaintKeepsTheStyleTheMarkupLeft() {
        FixedBox fb(200, 200);
        fb.SetLines({"<I>x"});
        QCOMPARE(fb.Paint(), QStringList{"4,4 x [I]"});
        fb.box.SetHTMLFormatting(false);
        QCOMPARE(fb.Paint(), QStringList{"4,4 <I>x [I]"});
    }

    void aBreakCanSplitATag() {
        // Box 72 wide with shadow 4: usable width 60, ten characters.
        FixedBox fb(72, 200);
        fb.SetLines({"abcdefgh<B>xyz"});
        QCOMPARE(fb.Paint(), QStringList({"4,4 abcdefgh<B", "4,17 >xyz"}));
    }

    void aCharacterWiderThanTheRowIsDrawnAlone_data() {
        QTest::addColumn<bool>("markup");
        QTest::newRow("plain") << false;
        QTest::newRow("markup") << true;
    }
    void aCharacterWiderThanTheRowIsDrawnAlone() {
        QFETCH(bool, markup);
        // 10-pixel characters, usable width 20 - 2 * 4 - 4 = 8.
        FixedBox fb(20, 100, 10, 10);
        fb.box.SetHTMLFormatting(markup);
        fb.SetLines({"abc", "d"});
        QCOMPARE(fb.Paint(), QStringList({"4,4 a", "4,17 b", "4,30 c", "4,56 d"}));
    }

    void nothingButTheFrameWithoutLines_data() {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<bool>("drawBox");
        QTest::newRow("plain, box") << false << true;
        QTest::newRow("plain, no box") << false << false;
        QTest::newRow("markup, box") << true << true;
        QTest::newRow("markup, no box") << true << false;
    }
    void nothingButTheFrameWithoutLines() {
        QFETCH(bool, markup);
        QFETCH(bool, drawBox);
        FixedBox fb(100, 80);
        fb.box.SetHTMLFormatting(markup);
        fb.box.SetHintBox(drawBox);
        QVERIFY(fb.Paint().isEmpty());
        QCOMPARE(fb.device.Fills().size(), drawBox ? 6 : 1);
    }

    void textExtentEx_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("empty") << "" << 0 << 0 << 0;
        QTest::newRow("no tags") << "plain" << 0 << 30 << 13;
        QTest::newRow("bold word then plain") << "<B>Bold</B> text" << 0 << 58 << 13;
        QTest::newRow("no count kept") << "<B><B>x</B>" << 0 << 7 << 13;
        QTest::newRow("starting bold, closed") << "</B>x" << Bold << 6 << 13;
        QTest::newRow("starting bold, stays") << "x<I>" << Bold << 7 << 13;
        QTest::newRow("lower-case tag") << "<b>x" << 0 << 7 << 13;
        QTest::newRow("unknown tag measured as text") << "<X>" << 0 << 18 << 13;
        QTest::newRow("stray >") << "a>b" << 0 << 18 << 13;
        QTest::newRow("a tag alone still has a height") << "<B>" << 0 << 0 << 13;
    }
    void textExtentEx() {
        QFETCH(QString, text);
        QFETCH(int, style);
        QFETCH(int, width);
        QFETCH(int, height);
        FixedBox fb(200, 200);
        fb.box.Canvas()->SetDevice(&fb.device);
        fb.box.Canvas()->Font().SetStyle(style);
        QCOMPARE(fb.box.TextExtentEx(text), (TSize{width, height}));
        QCOMPARE(fb.box.Canvas()->Font().Style(), style);
        QVERIFY(fb.device.Texts().isEmpty());
    }

    void textOutEx_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("drawn");
        QTest::addColumn<int>("styleAfter");
        QTest::newRow("bold word then plain")
            << "<B>Bold</B> text" << 0 << QStringList{"10,20 Bold [B]", "38,20  text"} << 0;
        QTest::newRow("no count kept") << "<B><B>x</B>" << 0 << QStringList{"10,20 x [B]"} << 0;
        QTest::newRow("unknown tag drawn with the text before it")
            << "a<X>b" << 0 << QStringList{"10,20 a<X>", "34,20 b"} << 0;
        QTest::newRow("open tag stays on") << "<I>x" << 0 << QStringList{"10,20 x [I]"} << Italic;
        QTest::newRow("> before the tag")
            << "x > y <U>z" << 0 << QStringList{"10,20 x > y ", "46,20 z [U]"} << Underline;
        QTest::newRow("empty draws nothing, keeps the style") << "" << Bold << QStringList{} << Bold;
        QTest::newRow("styles overlap")
            << "<B>a<I>b</B>c" << 0 << QStringList{"10,20 a [B]", "17,20 b [BI]", "24,20 c [I]"} << Italic;
        QTest::newRow("strike-out") << "<STRIKE>s</strike><u>" << 0 << QStringList{"10,20 s [S]"}
                                    << Underline;
    }
    void textOutEx() {
        QFETCH(QString, text);
        QFETCH(int, style);
        QFETCH(QStringList, drawn);
        QFETCH(int, styleAfter);
        FixedBox fb(200, 200);
        fb.box.Canvas()->SetDevice(&fb.device);
        fb.box.Canvas()->Font().SetStyle(style);
        fb.box.TextOutEx(10, 20, text);
        QCOMPARE(Describe(fb.device.Texts()), drawn);
        QCOMPARE(fb.box.Canvas()->Font().Style(), styleAfter);
    }

    void getTextExtentRH_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("tab to the first stop") << "a\tb" << 54 << 13;
        QTest::newRow("tags are not interpreted") << "<B>x" << 24 << 13;
        // 11,000 characters are 66,000 pixels; only the low 16 bits come back.
        QTest::newRow("width in 16 bits") << Xs(11000) << 66000 - 65536 << 13;
    }
    void getTextExtentRH() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, height);
        FixedBox fb(200, 200);
        fb.box.Canvas()->SetDevice(&fb.device);
        QCOMPARE(fb.box.GetTextExtentRH(text), (TSize{width, height}));
    }
};

QTEST_MAIN(TestHintBoxLayout)
#include "tst_hintbox_layout.moc"
