/*
 * Draws a word-wrapping text box and keeps it current as its properties change. Each setter stores
 * its value and repaints; SetLines, Update and turning markup on first rebuild the display lines
 * through Parse. Paint picks the markup or the plain drawing. Both begin with DrawFrame for the
 * text rectangle and pass long lines to WrapLine, which advances a shared row counter and hands
 * each cut row to a callback of the caller's choosing.
 */
#include "HintBox.h"

#include "HintBoxText.h"
#include "platform/forms/ComponentRegistry.h"

using hintbox::Length;
using hintbox::Sub;

THintBox::THintBox(QWidget* AOwner)
    : TCustomControl(AOwner), FColor(clInfoBk), FShadowColor(clGray), FShadowSize(4), FHTMLFormatting(true),
      FDrawHintBox(true) {
    SetWidth(200);
    SetHeight(200);
    FLines = std::make_unique<TStringList>();
}

THintBox::~THintBox() {
    FLines.reset();
    FDisplayLines.reset();
    FLineAligns.reset();
}

QString THintBox::AccessibleText() const {
    QStringList lines;
    for (int i = 0; i < FLines->Count(); ++i)
        lines << FLines->Strings(i);
    return lines.join(QLatin1Char('\n'));
}

void THintBox::SetColor(TColor value) {
    if (value == FColor)
        return;
    FColor = value;
    Repaint();
}

void THintBox::SetShadowColor(TColor value) {
    if (value == FShadowColor)
        return;
    FShadowColor = value;
    Repaint();
}

void THintBox::SetLines(const TStrings* value) {
    if (value)
        FLines->Assign(*value);
    else
        FLines->Clear();
    if (FHTMLFormatting)
        Parse();
    Repaint();
}

void THintBox::SetShadowSize(int value) {
    if (value == FShadowSize || value < 0)
        return;
    // The control is resized before the new shadow size is stored, because the change is taken
    // from the old one. A 200 x 200 control going from shadow 4 to 10 becomes 206 x 206, and the
    // box (size minus shadow) stays 196 x 196.
    SetWidth(Width() + value - FShadowSize);
    SetHeight(Height() + value - FShadowSize);
    FShadowSize = value;
    Repaint();
}

void THintBox::SetHTMLFormatting(bool value) {
    if (value == FHTMLFormatting)
        return;
    FHTMLFormatting = value;
    if (value)
        Parse();
    Repaint();
}

void THintBox::SetHintBox(bool value) {
    if (value == FDrawHintBox)
        return;
    FDrawHintBox = value;
    Repaint();
}

void THintBox::Update() {
    if (FHTMLFormatting)
        Parse();
    Repaint();
}

void THintBox::Paint() {
    if (FHTMLFormatting)
        DrawBoxEx();
    else
        DrawBox();
}

// The shadow colour fills from (S, S) and the box is drawn over it from the origin. With W = 200
// and S = 4 the box spans 0..196 and 4 pixels of shadow show at its right and bottom.
TRect THintBox::DrawFrame() {
    TCanvas& canvas = *Canvas();
    const int w = Width();
    const int h = Height();
    const int s = FShadowSize;
    if (!FDrawHintBox) {
        canvas.Font().SetColor(Font().Color());
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(ParentBackgroundColor());
        canvas.FillRect(canvas.ClipRect());
        return {0, 0, w, h};
    }
    // The S x S squares at the top right and bottom left stay as the window was erased.
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(FShadowColor);
    canvas.FillRect({s, s, w, h});
    canvas.Brush().SetColor(FColor);
    canvas.Rectangle(0, 0, w - s, h - s);
    canvas.Font().SetColor(Font().Color());
    return {0, 0, w - s, h - s};
}

// Grows a candidate row one character at a time, measuring each one and remembering the last
// space. A row is cut only when a candidate overflows. With room for 'hello ' but not 'hello w',
// 'hello world' gives the row 'hello', drops the space and returns 'world' as the rest.
THintBox::WrapEnd THintBox::WrapLine(const QString& line, int usableWidth, const TRect& r, int& row,
                                     const RowDrawer& drawRow) {
    TCanvas& canvas = *Canvas();
    const int length = Length(line);
    int start = 1;
    int i = 1;
    int breakAt = 0;
    int height = 0;
    do {
        ++i;
        const QString candidate = Sub(line, start, i - 1);
        const TSize extent = canvas.TextExtent(candidate);
        height = extent.cy;
        if (!candidate.isEmpty() && candidate.back() == u' ')
            breakAt = i - 1;
        if (extent.cx > usableWidth) {
            const bool atSpace = breakAt != 0;
            if (!atSpace)
                breakAt = i - 1;
            // Checked before drawing, with the overflowing candidate's height: a cut row that
            // would reach the bottom ends the whole paint, not just this line.
            if ((row + 1) * extent.cy + r.Top >= r.Bottom)
                return {true, {}, height};
            if (atSpace) {
                drawRow(Sub(line, start, breakAt - 1), extent.cy, row);
                start = i = breakAt + 1;
            } else if (breakAt > start) {
                // No space in the row: it ends before the character that overflowed, and the next
                // row begins with that character, so no text is lost.
                drawRow(Sub(line, start, breakAt - 1), extent.cy, row);
                start = i = breakAt;
            } else {
                // A single character wider than the usable width would otherwise start every
                // following row again: it is drawn alone on its row and the line goes on after it.
                drawRow(Sub(line, start, start), extent.cy, row);
                start = i = start + 1;
            }
            breakAt = 0;
            ++row;
        }
    } while (i <= length);
    return {false, Sub(line, start, length), height};
}

void THintBox::DrawBox() {
    TRect r = DrawFrame();
    if (FLines->Count() == 0)
        return;
    if (FDrawHintBox) {
        r.Left += 4;
        r.Top += 4;
    }
    // The shadow is subtracted again from a rectangle that already excludes it with the box on.
    const int usableWidth = r.Right - r.Left - FShadowSize;
    TCanvas& canvas = *Canvas();
    const auto drawRow = [&](const QString& text, int height, int row) {
        canvas.TextOut(r.Left, r.Top + row * height, text);
    };
    int row = 0;
    for (int k = 0; k < FLines->Count(); ++k) {
        const QString line = FLines->Strings(k);
        if (line.isEmpty()) {
            ++row;
            continue;
        }
        const WrapEnd end = WrapLine(line, usableWidth, r, row, drawRow);
        if (end.PaintEnded)
            return;
        // A rest that does not fit is skipped, but its row still counts. With Top 4, Bottom 192
        // and height 16, row 10 is drawn at y 164 and row 11 is not.
        if ((row + 1) * end.LastHeight + r.Top < r.Bottom)
            canvas.TextOut(r.Left, r.Top + row * end.LastHeight, end.Rest);
        ++row;
    }
}

void Register() {
    ComponentRegistry::Global().RegisterComponents<THintBox>(QStringLiteral("Samples"));
}
