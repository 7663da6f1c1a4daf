// Fuzzes the hint box markup: cutting source lines into display lines, the tags-only test, the
// inline walk behind TextExtentEx and TextOutEx, and whole paints, all on a fixed-metrics canvas.
// The last bytes of an input choose the box's size, shadow, frame and starting font style; the
// rest, read as Western (Latin-1) text, is split into lines at line feeds.

#include "controls/HintBox.h"
#include "platform/forms/CanvasFixedMetrics.h"

#include <QApplication>
#include <QByteArray>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace {
constexpr int CharWidth = 6;
constexpr int BoldCharWidth = 7;
constexpr int LineHeight = 13;

bool IsBlockTagName(const QString& upperName) {
    return upperName == u"CENTER" || upperName == u"RIGHT" || upperName == u"BR" || upperName == u"/CENTER" ||
           upperName == u"/RIGHT";
}

// A display line never keeps a block tag: every "<" up to the first ">" after it names none.
bool HoldsBlockTag(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'<')
            continue;
        const qsizetype gt = s.indexOf(u'>', i + 1);
        if (gt < 0)
            return false;
        if (IsBlockTagName(s.mid(i + 1, gt - i - 1).toUpper()))
            return true;
    }
    return false;
}

THintBox& Box() {
    static THintBox* box = new THintBox;
    return *box;
}

void CheckParseLine(THintBox& box, const QString& line) {
    const int before = box.DisplayLines()->Count();
    box.ParseLine(line);
    const int after = box.DisplayLines()->Count();
    FUZZ_CHECK(after > before);
    FUZZ_CHECK(static_cast<std::size_t>(after) == box.LineAligns()->size());
    for (int k = before; k < after; ++k) {
        const int align = (*box.LineAligns())[static_cast<std::size_t>(k)];
        FUZZ_CHECK(align == laLeft || align == laCenter || align == laRight);
        FUZZ_CHECK(!HoldsBlockTag(box.DisplayLines()->Strings(k)));
        FUZZ_CHECK(box.DisplayLines()->Strings(k).size() <= line.size());
    }
}

void CheckInlineWalk(THintBox& box, CanvasFixedMetrics& device, const QString& text, TFontStyles startStyle) {
    TCanvas& canvas = *box.Canvas();
    if (box.OnlyContainsTags(text))
        FUZZ_CHECK(text.startsWith(u'<') && text.endsWith(u'>'));

    canvas.Font().SetStyle(startStyle);
    const TSize extent = box.TextExtentEx(text);
    FUZZ_CHECK(canvas.Font().Style() == startStyle);
    FUZZ_CHECK(extent.cx >= 0 && extent.cx <= BoldCharWidth * text.size());
    FUZZ_CHECK(extent.cy == (text.isEmpty() ? 0 : LineHeight));

    // TextOutEx lays its pieces end to end and spans exactly what TextExtentEx measured.
    device.Clear();
    box.TextOutEx(0, 0, text);
    int advance = 0;
    qsizetype drawnChars = 0;
    for (const auto& piece : device.Texts()) {
        FUZZ_CHECK(piece.X == advance && piece.Y == 0);
        advance += device.CharWidth(piece.Style) * static_cast<int>(piece.Chars.size());
        drawnChars += piece.Chars.size();
    }
    FUZZ_CHECK(advance == extent.cx);
    FUZZ_CHECK(drawnChars <= text.size());

    const TSize tabbed = box.GetTextExtentRH(text);
    FUZZ_CHECK(tabbed.cx >= 0 && tabbed.cx <= 0xFFFF && tabbed.cy >= 0 && tabbed.cy <= 0xFFFF);
}

// Rows sit on the line grid from the text rectangle's top and end strictly above its bottom; plain
// rows all start at its left edge.
void CheckPaint(THintBox& box, bool markup) {
    CanvasFixedMetrics device({0, 0, box.Width(), box.Height()}, CharWidth, BoldCharWidth, LineHeight);
    box.SetHTMLFormatting(markup);
    box.PaintTo(device);
    const int inset = box.DrawHintBox() ? 4 : 0;
    const int bottom = box.DrawHintBox() ? box.Height() - box.ShadowSize() : box.Height();
    for (const auto& row : device.Texts()) {
        FUZZ_CHECK(row.Y >= inset && (row.Y - inset) % LineHeight == 0);
        FUZZ_CHECK(row.Y + LineHeight < bottom);
        if (!markup)
            FUZZ_CHECK(row.X == inset);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to its argument count; give it its own rather than libFuzzer's.
    static int argc = 1;
    static char name[] = "fuzz_hintbox";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    Box();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int width = input.ConsumeIntegralInRange(0, 400);
    const int height = input.ConsumeIntegralInRange(0, 400);
    const int shadow = input.ConsumeIntegralInRange(-2, 40);
    const bool drawBox = input.ConsumeBool();
    const TFontStyles startStyle = input.ConsumeIntegralInRange(0, 15);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QStringList lines = text.split(u'\n');

    THintBox& box = Box();
    CanvasFixedMetrics device({0, 0, 400, 400}, CharWidth, BoldCharWidth, LineHeight);
    box.Canvas()->SetDevice(&device);

    TStringList none;
    box.SetHTMLFormatting(true);
    box.SetLines(&none);
    for (const QString& line : lines)
        CheckParseLine(box, line);
    for (int k = 0; k < box.DisplayLines()->Count(); ++k)
        CheckInlineWalk(box, device, box.DisplayLines()->Strings(k), startStyle);
    box.Canvas()->SetDevice(nullptr);

    TStringList source(lines);
    box.SetShadowSize(shadow);
    box.SetBounds(0, 0, width, height);
    box.SetHintBox(drawBox);
    box.SetLines(&source);
    FUZZ_CHECK(box.DisplayLines()->Count() >= source.Count());
    FUZZ_CHECK(static_cast<std::size_t>(box.DisplayLines()->Count()) == box.LineAligns()->size());
    CheckPaint(box, true);
    CheckPaint(box, false);

    // Leave nothing of this input behind, so that libFuzzer sees no memory held across runs.
    box.SetLines(&none);
    box.Parse();
    return 0;
}
