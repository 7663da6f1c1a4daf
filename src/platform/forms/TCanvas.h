#pragma once
// The drawing surface of a custom control: brush, pen and font state plus the drawing and
// measuring operations, over whichever CanvasDevice it is bound to at the moment. Unbound, it
// draws nothing and measures with the screen's font metrics.

#include "CanvasDevice.h"
#include "CanvasGeometry.h"
#include "CanvasTools.h"

#include <QString>

class TCanvas {
public:
    explicit TCanvas(CanvasDevice* device = nullptr) : FDevice(device) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    CanvasDevice* Device() const { return FDevice; }
    void SetDevice(CanvasDevice* value) { FDevice = value; }

    TBrush& Brush() { return FBrush; }
    TPen& Pen() { return FPen; }
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }

    // Fills Left <= x < Right, Top <= y < Bottom with the brush.
    void FillRect(const TRect& rect);
    // The same area: the pen outlines its edge pixels (right edge on column x2 - 1, bottom edge on
    // row y2 - 1) and the brush fills the inside.
    void Rectangle(int x1, int y1, int x2, int y2);
    // Text with the top-left of its cell at (x, y); a solid brush makes the cell opaque in the brush
    // colour.
    void TextOut(int x, int y, const QString& text);

    TSize TextExtent(const QString& text);
    int TextWidth(const QString& text) { return TextExtent(text).cx; }
    int TextHeight(const QString& text) { return TextExtent(text).cy; }
    // Like TextExtent, with each tab advancing to the next default stop (every 8 average character
    // widths from the start of the text). An empty text measures (0, 0).
    TSize TabbedTextExtent(const QString& text);

    TRect ClipRect() const;

private:
    CanvasDevice& Target();

    CanvasDevice* FDevice;
    TBrush FBrush;
    TPen FPen;
    TFont FFont;
};
