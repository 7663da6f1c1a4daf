#pragma once
// What a TCanvas needs from the surface underneath: text measures and three primitives. The Qt
// backend paints through QPainter; the fixed-metrics backend records calls for layout checks.

#include "CanvasGeometry.h"
#include "CanvasTools.h"

#include <QString>

class CanvasDevice {
public:
    virtual ~CanvasDevice() = default;

    // Width of the text and height of a text line in that font; an empty text still has the height.
    virtual TSize MeasureText(const QString& text, const TFont& font) = 0;
    virtual int AverageCharWidth(const TFont& font) = 0;
    // Draws the glyphs only, in the font's colour, with the top-left of the text cell at (x, y).
    virtual void DrawText(int x, int y, const QString& text, const TFont& font) = 0;
    virtual void FillRect(const TRect& rect, TColor color) = 0;
    // The area being painted.
    virtual TRect ClipRect() const = 0;
};
