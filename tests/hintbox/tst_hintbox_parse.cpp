// THintBox markup parsing: display lines and alignments cut from the source lines, the position
// search and the tags-only test.

#include "controls/HintBox.h"

#include <QtTest>

namespace {
// Dereferences DisplayLines() without a check, so it may only be called once a parse has created
// the list; before the first parse that pointer is null.
QStringList Displayed(const THintBox& box) {
    return box.DisplayLines()->ToStringList();
}
// Copies the alignment values into a QList<int> so that QCOMPARE can compare them with the table
// column. It has the same precondition as Displayed: LineAligns() must already exist.
QList<int> Aligns(const THintBox& box) {
    return QList<int>(box.LineAligns()->begin(), box.LineAligns()->end());
}
} // namespace

// Each slot ending in _data builds a table, and QtTest runs the slot of the same name once for
// every row in it.
class TestHintBoxParse : public QObject {
    Q_OBJECT
private slots:
    // Each row gives one source line and the display lines and alignments it must produce. Only
    // CENTER, RIGHT, their closing forms and BR cut the line, and their names match in any letter
    // case. Inline tags, unknown tags and brackets that do not form a tag all stay in the text.
    void parseLineCutsAtBlockTags_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("display");
        QTest::addColumn<QList<int>>("aligns");
        QTest::newRow("no tags") << "plain text" << QStringList{"plain text"} << QList<int>{laLeft};
        QTest::newRow("empty line") << "" << QStringList{""} << QList<int>{laLeft};
        QTest::newRow("CENTER") << "<CENTER>Title" << QStringList{"Title"} << QList<int>{laCenter};
        QTest::newRow("lower-case center") << "<center>Title" << QStringList{"Title"} << QList<int>{laCenter};
        QTest::newRow("closed, nothing after")
            << "<CENTER>Title</CENTER>" << QStringList{"Title"} << QList<int>{laCenter};
        // The closing tag ends "Title" as a centred piece. The blank after the tag is dropped, so
        // the rest becomes the left-aligned line "more".
        QTest::newRow("closed, text after")
            << "<CENTER>Title</CENTER> more" << QStringList{"Title", "more"} << QList<int>{laCenter, laLeft};
        // Only blanks after a tag are removed, so "Intro " keeps its trailing space.
        QTest::newRow("text before keeps its space")
            << "Intro <CENTER>Title" << QStringList{"Intro ", "Title"} << QList<int>{laLeft, laCenter};
        // A tag with nothing around it still yields one empty display line. An opening tag marks
        // that line centred, while a lone closing tag leaves it left-aligned.
        QTest::newRow("CENTER alone") << "<CENTER>" << QStringList{""} << QList<int>{laCenter};
        QTest::newRow("/CENTER alone") << "</CENTER>" << QStringList{""} << QList<int>{laLeft};
        // BR always closes the current piece and starts another, so "<BR>" alone gives an empty
        // line before it and an empty line after it.
        QTest::newRow("BR alone") << "<BR>" << QStringList{"", ""} << QList<int>{laLeft, laLeft};
        QTest::newRow("BR between") << "one<BR>two" << QStringList{"one", "two"}
                                    << QList<int>{laLeft, laLeft};
        // BR does not end an alignment: both pieces stay centred.
        QTest::newRow("BR keeps centre")
            << "<CENTER>one<BR>two" << QStringList{"one", "two"} << QList<int>{laCenter, laCenter};
        QTest::newRow("either closing tag closes")
            << "<RIGHT>a</CENTER>b" << QStringList{"a", "b"} << QList<int>{laRight, laLeft};
        QTest::newRow("opened alignment stays")
            << "<CENTER>a</CENTER>b</CENTER>c" << QStringList{"a", "b", "c"}
            << QList<int>{laCenter, laCenter, laLeft};
        QTest::newRow("inline tags stay") << "a<B>b</B>c" << QStringList{"a<B>b</B>c"} << QList<int>{laLeft};
        QTest::newRow("< without >") << "3 < 4" << QStringList{"3 < 4"} << QList<int>{laLeft};
        // A ">" with no "<" before it is plain text, so only the later "<BR>" cuts the line.
        QTest::newRow("> before <") << "x > y <BR>z" << QStringList{"x > y ", "z"}
                                    << QList<int>{laLeft, laLeft};
        // A blank after "<" stops the tag from being recognised, and the whole line is kept as it
        // is.
        QTest::newRow("space inside the brackets")
            << "< CENTER>x" << QStringList{"< CENTER>x"} << QList<int>{laLeft};
        QTest::newRow("RIGHT") << "<Right>x" << QStringList{"x"} << QList<int>{laRight};
        QTest::newRow("/RIGHT alone") << "</RIGHT>" << QStringList{""} << QList<int>{laLeft};
        QTest::newRow("closing tag takes the last opened")
            << "<RIGHT>a<CENTER>b</RIGHT>c" << QStringList{"a", "b", "c"}
            << QList<int>{laRight, laCenter, laLeft};
        // Space, tab and carriage return after a tag are all dropped before "b".
        QTest::newRow("blanks and controls after a tag go")
            << "a<BR> \t\r b" << QStringList{"a", "b"} << QList<int>{laLeft, laLeft};
        // BR at the very end still adds an empty line, and that line inherits the open centring.
        QTest::newRow("empty rest after BR")
            << "<CENTER>a<BR>" << QStringList{"a", ""} << QList<int>{laCenter, laCenter};
        QTest::newRow("empty tag name") << "<>x" << QStringList{"<>x"} << QList<int>{laLeft};
        // The inline "<b>" is kept, but the block tag after it cuts the line, so "<b>" ends up as
        // a left-aligned line of its own.
        QTest::newRow("inline tag before a block tag")
            << "<b><CENTER>x" << QStringList{"<b>", "x"} << QList<int>{laLeft, laCenter};
        QTest::newRow("unknown tag hides nothing")
            << "<X>a<BR>b" << QStringList{"<X>a", "b"} << QList<int>{laLeft, laLeft};
        QTest::newRow("tag name up to the first >")
            << "<B<BR>x" << QStringList{"<B", "x"} << QList<int>{laLeft, laLeft};
    }
    // Each row uses a fresh box, so the lists hold only what this one line produced.
    void parseLineCutsAtBlockTags() {
        QFETCH(QString, line);
        QFETCH(QStringList, display);
        QFETCH(QList<int>, aligns);
        THintBox box;
        box.ParseLine(line);
        QCOMPARE(Displayed(box), display);
        QCOMPARE(Aligns(box), aligns);
    }

    // A second ParseLine on the same box appends to the lists instead of replacing them.
    void parseLineAppendsToWhatIsThere() {
        THintBox box;
        box.ParseLine("<CENTER>a");
        box.ParseLine("b");
        // A CENTER left open does not reach the next source line.
        QCOMPARE(Displayed(box), QStringList({"a", "b"}));
        QCOMPARE(Aligns(box), QList<int>({laCenter, laLeft}));
    }

    // Positions are 1-based, and 0 means the pattern was not found. The search includes the start
    // position itself. For "a>b>c" from 3, the ">" at 2 is skipped and 4 is returned. A start
    // below 1 searches from 1, and a pattern that would run past the end of the source does not
    // match.
    void findNext_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("position");
        QTest::newRow("from 3") << "a>b>c"
                                << ">" << 3 << 4;
        QTest::newRow("absent") << "abc"
                                << "<" << 1 << 0;
        QTest::newRow("from 1") << "a>b>c"
                                << ">" << 1 << 2;
        QTest::newRow("at the start position") << "a>b>c"
                                               << ">" << 2 << 2;
        QTest::newRow("none after start") << "a>b>c"
                                          << ">" << 5 << 0;
        QTest::newRow("start past the end") << "a>b"
                                            << ">" << 9 << 0;
        QTest::newRow("last character") << "ab<"
                                        << "<" << 1 << 3;
        QTest::newRow("longer pattern") << "abcbc"
                                        << "bc" << 3 << 4;
        QTest::newRow("pattern cut at the end") << "abc"
                                                << "cd" << 1 << 0;
        QTest::newRow("empty source") << ""
                                      << "<" << 1 << 0;
        QTest::newRow("start below 1") << "<a"
                                       << "<" << 0 << 1;
    }
    // FindNext is static and is called here without a box.
    void findNext() {
        QFETCH(QString, source);
        QFETCH(QString, pattern);
        QFETCH(int, start);
        QFETCH(int, position);
        QCOMPARE(THintBox::FindNext(source, pattern, start), position);
    }

    // The result is true only when the line consists entirely of B, I, U or STRIKE tags or their
    // closing forms, with nothing between them. An unknown tag is accepted next to a known one but
    // not alone, and an empty line gives false.
    void onlyContainsTags_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("tagsOnly");
        QTest::newRow("B") << "<B>" << true;
        QTest::newRow("/B then I") << "</B><I>" << true;
        QTest::newRow("B beside an unknown tag") << "<B><X>" << true;
        QTest::newRow("all closing forms") << "</I></U></STRIKE>" << true;
        QTest::newRow("lower case") << "<strike>" << true;
        QTest::newRow("unknown tag alone") << "<X>" << false;
        QTest::newRow("space between") << "<B> <I>" << false;
        QTest::newRow("text after") << "<B>text" << false;
        QTest::newRow("text before") << "x<B>" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("block tag") << "<CENTER>" << false;
        QTest::newRow("unclosed") << "<B" << false;
        QTest::newRow("stray > after") << "<B>>" << false;
        QTest::newRow("empty name") << "<>" << false;
        QTest::newRow("name holding <") << "<<B>" << false;
    }
    void onlyContainsTags() {
        QFETCH(QString, line);
        QFETCH(bool, tagsOnly);
        THintBox box;
        QCOMPARE(box.OnlyContainsTags(line), tagsOnly);
    }

    // The lists stay null until the first parse. In plain mode SetLines does not parse; switching
    // markup on then parses the stored lines one by one. An empty source line gives one empty
    // left-aligned display line.
    void listsComeIntoBeingWithTheFirstParse() {
        THintBox box;
        QVERIFY(!box.DisplayLines());
        QVERIFY(!box.LineAligns());
        box.SetHTMLFormatting(false);
        TStringList lines(QStringList{"<CENTER>a", "b", ""});
        box.SetLines(&lines);
        QVERIFY2(!box.DisplayLines(), "plain mode never parses");
        box.SetHTMLFormatting(true);
        QVERIFY(box.DisplayLines());
        QCOMPARE(Displayed(box), QStringList({"a", "b", ""}));
        QCOMPARE(Aligns(box), QList<int>({laCenter, laLeft, laLeft}));
    }

    // Parsing the same lines twice gives "one", "two" rather than four lines, so each parse clears
    // the lists first. Parsing an empty list keeps both lists but leaves them empty.
    void everyParseStartsAfresh() {
        THintBox box;
        TStringList lines(QStringList{"one<BR>two"});
        box.SetLines(&lines);
        box.SetLines(&lines);
        QCOMPARE(Displayed(box), QStringList({"one", "two"}));
        QCOMPARE(Aligns(box), QList<int>({laLeft, laLeft}));
        TStringList none;
        box.SetLines(&none);
        QVERIFY(box.DisplayLines());
        QCOMPARE(box.DisplayLines()->Count(), 0);
        QCOMPARE(box.LineAligns()->size(), std::size_t{0});
    }

    // Edits made through Lines() are not parsed until Update runs, so "r" is still shown after
    // them.
    void editingLinesInPlaceWaitsForTheNextParse() {
        THintBox box;
        TStringList lines(QStringList{"<RIGHT>r"});
        box.SetLines(&lines);
        box.Lines()->Add("<CENTER>c");
        box.Lines()->SetStrings(0, "l");
        QCOMPARE(Displayed(box), QStringList({"r"}));
        box.Update();
        QCOMPARE(Displayed(box), QStringList({"l", "c"}));
        QCOMPARE(Aligns(box), QList<int>({laLeft, laCenter}));
    }

    // With markup off, Update does not parse, so the display lines and alignments from the last
    // markup parse remain.
    void switchingMarkupOffKeepsTheDisplayLines() {
        THintBox box;
        TStringList lines(QStringList{"<CENTER>a"});
        box.SetLines(&lines);
        box.SetHTMLFormatting(false);
        box.Lines()->SetStrings(0, "changed");
        box.Update();
        QCOMPARE(Displayed(box), QStringList({"a"}));
        QCOMPARE(Aligns(box), QList<int>({laCenter}));
    }
};

QTEST_MAIN(TestHintBoxParse)
#include "tst_hintbox_parse.moc"
