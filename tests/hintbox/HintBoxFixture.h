#pragma once
// A hint box painted on the fixed-metrics canvas, with what it drew described as short strings
// ("x,y text [BIUS]") so that a layout can be compared line by line.

#include "controls/HintBox.h"
#include "platform/forms/CanvasFixedMetrics.h"

#include <QStringList>

#include <optional>

inline QString StyleTag(TFontStyles style) {
    QString tag;
    if (style & static_cast<int>(TFontStyle::fsBold))
        tag += u'B';
    if (style & static_cast<int>(TFontStyle::fsItalic))
        tag += u'I';
    if (style & static_cast<int>(TFontStyle::fsUnderline))
        tag += u'U';
    if (style & static_cast<int>(TFontStyle::fsStrikeOut))
        tag += u'S';
    return tag.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(tag);
}

inline QStringList Describe(const QList<CanvasFixedMetrics::Text>& texts) {
    QStringList out;
    for (const auto& t : texts)
        out.append(QStringLiteral("%1,%2 %3%4").arg(t.X).arg(t.Y).arg(t.Chars, StyleTag(t.Style)));
    return out;
}

struct FixedBox {
    THintBox box;
    CanvasFixedMetrics device;

    FixedBox(int width, int height, int charWidth = 6, int boldCharWidth = 7, int lineHeight = 13)
        : device({0, 0, width, height}, charWidth, boldCharWidth, lineHeight) {
        box.SetBounds(0, 0, width, height);
    }

    void SetLines(const QStringList& lines) {
        TStringList list(lines);
        box.SetLines(&list);
    }

    // One paint from scratch; returns what it wrote, described.
    QStringList Paint() {
        device.Clear();
        box.PaintTo(device);
        return Describe(device.Texts());
    }

    // The colour a pixel ends up with after the recorded fills; none where nothing was filled.
    std::optional<TColor> FilledColorAt(int x, int y) const {
        std::optional<TColor> color;
        for (const auto& fill : device.Fills())
            if (fill.Rect.Contains(x, y))
                color = fill.Color;
        return color;
    }
};
