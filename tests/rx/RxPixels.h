#pragma once
// Pixels of rendered widgets for the drawing tests: what a widget shows, children included, as a
// plain 32-bit image, and colours compared without their alpha byte.

#include "platform/forms/TColor.h"

#include <QColor>
#include <QImage>
#include <QWidget>

inline QImage Rendered(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(TColor color) {
    return ColorToQColor(color).rgb();
}
inline QRgb Rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}
inline QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

inline QString Describe(QRgb c) {
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}
