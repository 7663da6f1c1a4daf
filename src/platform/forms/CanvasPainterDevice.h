#pragma once
// The Qt backend of TCanvas: draws through a QPainter on any paint device (a widget during its
// paint event, a QImage in tests). Without a painter it only measures, with the screen's metrics.

#include "CanvasDevice.h"

class QPainter;

class CanvasPainterDevice : public CanvasDevice {
public:
    // clip is the area the caller is painting; the painter is not owned.
    CanvasPainterDevice(QPainter* painter, const TRect& clip);

    TSize MeasureText(const QString& text, const TFont& font) override;
    int AverageCharWidth(const TFont& font) override;
    void DrawText(int x, int y, const QString& text, const TFont& font) override;
    void FillRect(const TRect& rect, TColor color) override;
    TRect ClipRect() const override { return FClip; }

private:
    QPainter* FPainter;
    TRect FClip;
};
