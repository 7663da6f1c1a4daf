// Drawing the display lines with their alignment and inline font styles.

#include "HintBox.h"

#include "HintBoxText.h"

#include <algorithm>

using hintbox::Length;
using hintbox::Sub;

namespace {
int RowX(int align, int width, const TRect& r) {
    switch (align) {
    case laCenter:
        return (r.Right - r.Left - width) / 2 + r.Left - 4;
    case laRight:
        return r.Right - width - 4;
    default:
        return r.Left;
    }
}
} // namespace

TSize THintBox::TextExtentEx(const QString& text) {
    TCanvas& canvas = *Canvas();
    const TFontStyles saved = canvas.Font().Style();
    TSize size;
    hintbox::WalkInline(
        text,
        [&](const QString& piece) {
            const TSize extent = canvas.TextExtent(piece);
            size.cx += extent.cx;
            size.cy = std::max(size.cy, extent.cy);
        },
        [&](hintbox::StyleSwitch change) {
            canvas.Font().SetStyle(hintbox::Applied(canvas.Font().Style(), change));
        });
    canvas.Font().SetStyle(saved);
    return size;
}

void THintBox::TextOutEx(int x, int y, const QString& text) {
    TCanvas& canvas = *Canvas();
    int advance = 0;
    hintbox::WalkInline(
        text,
        [&](const QString& piece) {
            canvas.TextOut(x + advance, y, piece);
            advance += canvas.TextWidth(piece);
        },
        [&](hintbox::StyleSwitch change) {
            canvas.Font().SetStyle(hintbox::Applied(canvas.Font().Style(), change));
        });
}

void THintBox::ApplyInlineTags(const QString& text) {
    TCanvas& canvas = *Canvas();
    hintbox::WalkInline(
        text, [](const QString&) {},
        [&](hintbox::StyleSwitch change) {
            canvas.Font().SetStyle(hintbox::Applied(canvas.Font().Style(), change));
        });
}

TSize THintBox::GetTextExtentRH(const QString& text) {
    const TSize size = Canvas()->TabbedTextExtent(text);
    // The system measure packs width and height into the two halves of one 32-bit value.
    return {size.cx & 0xFFFF, size.cy & 0xFFFF};
}

void THintBox::DrawBoxEx() {
    if (!FDisplayLines)
        Parse();
    TCanvas& canvas = *Canvas();
    // A tag left open by the last paint must not carry over into this one.
    canvas.Font().SetStyle(0);
    TRect r = DrawFrame();
    if (FDisplayLines->Count() == 0)
        return;
    if (FDrawHintBox) {
        r.Left += 4;
        r.Top += 4;
    }
    const int usableWidth = r.Right - r.Left - FShadowSize;
    int row = 0;
    for (int k = 0; k < FDisplayLines->Count(); ++k) {
        const QString line = FDisplayLines->Strings(k);
        const int align = (*FLineAligns)[static_cast<std::size_t>(k)];
        const TSize whole = TextExtentEx(line);
        if (line.isEmpty()) {
            ++row;
            continue;
        }
        if (OnlyContainsTags(line)) {
            ApplyInlineTags(line);
            continue;
        }
        if (whole.cx <= usableWidth) {
            if ((row + 1) * whole.cy + r.Top < r.Bottom)
                TextOutEx(RowX(align, whole.cx, r), r.Top + row * whole.cy, line);
            ++row;
            continue;
        }
        // Rows are cut by the width of their text with the tags counted as characters, then placed
        // by the width they take when drawn with the tags applied.
        const auto drawRow = [&](const QString& text, int, int rowIndex) {
            const TSize extent = TextExtentEx(text);
            TextOutEx(RowX(align, extent.cx, r), r.Top + rowIndex * extent.cy, text);
        };
        const WrapEnd end = WrapLine(line, usableWidth, r, row, drawRow);
        if (end.PaintEnded)
            return;
        const TSize rest = TextExtentEx(end.Rest);
        if ((row + 1) * rest.cy + r.Top < r.Bottom)
            TextOutEx(RowX(align, rest.cx, r), r.Top + row * rest.cy, end.Rest);
        ++row;
    }
}
