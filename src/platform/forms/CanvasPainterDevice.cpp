/*
 * Measures and draws canvas text and fills through a QPainter, taking metrics from the painter's
 * device so sizes match what is painted; with no painter it measures with default metrics and
 * draws nothing.
 */
#include "CanvasPainterDevice.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// Uses metrics for the device's resolution when there is one, otherwise the application's default
// metrics.
QFontMetrics MetricsFor(QPainter* painter, const TFont& font) {
    if (painter && painter->device())
        return QFontMetrics(font.QtFont(), painter->device());
    return QFontMetrics(font.QtFont());
}
} // namespace

CanvasPainterDevice::CanvasPainterDevice(QPainter* painter, const TRect& clip)
    : FPainter(painter), FClip(clip) {}

TSize CanvasPainterDevice::MeasureText(const QString& text, const TFont& font) {
    const QFontMetrics metrics = MetricsFor(FPainter, font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

int CanvasPainterDevice::AverageCharWidth(const TFont& font) {
    return MetricsFor(FPainter, font).averageCharWidth();
}

void CanvasPainterDevice::DrawText(int x, int y, const QString& text, const TFont& font) {
    if (!FPainter)
        return;
    const QFont qfont = font.QtFont();
    FPainter->setFont(qfont);
    FPainter->setPen(ColorToQColor(font.Color()));
    // QPainter places text by its baseline; the canvas places it by the top of the text cell.
    FPainter->drawText(x, y + QFontMetrics(qfont, FPainter->device()).ascent(), text);
}

void CanvasPainterDevice::FillRect(const TRect& rect, TColor color) {
    // A rectangle with Right <= Left or Bottom <= Top paints nothing.
    if (!FPainter || rect.IsEmpty())
        return;
    FPainter->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ColorToQColor(color));
}
