/*
 * Draws rectangles and text through a CanvasDevice with the canvas's pen, brush and font, and
 * measures text. With no device attached, Target uses a shared device built with a null target
 * instead, and ClipRect is empty.
 */
#include "TCanvas.h"

#include "CanvasPainterDevice.h"

#include <algorithm>

CanvasDevice& TCanvas::Target() {
    static CanvasPainterDevice measureOnly(nullptr, TRect{});
    return FDevice ? *FDevice : measureOnly;
}

void TCanvas::FillRect(const TRect& rect) {
    if (FBrush.Style() == TBrushStyle::bsClear || rect.IsEmpty())
        return;
    Target().FillRect(rect, FBrush.Color());
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    const TRect area{x1, y1, x2, y2};
    if (area.IsEmpty())
        return;
    if (FPen.Style() == TPenStyle::psClear) {
        FillRect(area);
        return;
    }
    // The border is capped by the area's size: pen width 3 on a 10x2 area gives w = 2, so the top
    // and bottom bands cover it and the inner fill and side bands have no height.
    const int w = std::min({FPen.Width(), area.Width(), area.Height()});
    FillRect({x1 + w, y1 + w, x2 - w, y2 - w});
    const TColor pen = FPen.Color();
    Target().FillRect({x1, y1, x2, y1 + w}, pen);
    Target().FillRect({x1, y2 - w, x2, y2}, pen);
    Target().FillRect({x1, y1 + w, x1 + w, y2 - w}, pen);
    Target().FillRect({x2 - w, y1 + w, x2, y2 - w}, pen);
}

void TCanvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty())
        return;
    if (FBrush.Style() == TBrushStyle::bsSolid) {
        const TSize cell = TextExtent(text);
        FillRect({x, y, x + cell.cx, y + cell.cy});
    }
    Target().DrawText(x, y, text, FFont);
}

TSize TCanvas::TextExtent(const QString& text) {
    return Target().MeasureText(text, FFont);
}

TSize TCanvas::TabbedTextExtent(const QString& text) {
    if (text.isEmpty())
        return {};
    // Tab stops fall every eight average character widths, and at least 1, so the division below
    // is never by zero.
    const int stop = std::max(1, 8 * Target().AverageCharWidth(FFont));
    int x = 0;
    int height = 0;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\t')
            continue;
        const TSize run = TextExtent(text.mid(runStart, i - runStart));
        x += run.cx;
        height = run.cy;
        if (i < text.size())
            x = (x / stop + 1) * stop;
        runStart = i + 1;
    }
    return {x, height};
}

TRect TCanvas::ClipRect() const {
    return FDevice ? FDevice->ClipRect() : TRect{};
}
