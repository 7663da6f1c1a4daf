#pragma once
// A canvas backend with fixed character metrics that records what is drawn instead of drawing it.
// Layout rules (word wrap, alignment, clipping) can then be checked to the pixel on any machine,
// whatever fonts it has.

#include "CanvasDevice.h"

#include <QList>

class CanvasFixedMetrics : public CanvasDevice {
public:
    struct Text {
        int X;
        int Y;
        QString Chars;
        TFontStyles Style;
        TColor Color;
    };
    struct Fill {
        TRect Rect;
        TColor Color;
    };

    // Every character is charWidth wide (boldCharWidth in bold) and every line lineHeight high.
    explicit CanvasFixedMetrics(const TRect& clip, int charWidth = 6, int boldCharWidth = 7,
                                int lineHeight = 13);

    TSize MeasureText(const QString& text, const TFont& font) override;
    int AverageCharWidth(const TFont& font) override;
    void DrawText(int x, int y, const QString& text, const TFont& font) override;
    void FillRect(const TRect& rect, TColor color) override;
    TRect ClipRect() const override { return FClip; }

    int CharWidth(TFontStyles style) const;
    int LineHeight() const { return FLineHeight; }
    const QList<Text>& Texts() const { return FTexts; }
    const QList<Fill>& Fills() const { return FFills; }
    void Clear();

private:
    TRect FClip;
    int FCharWidth;
    int FBoldCharWidth;
    int FLineHeight;
    QList<Text> FTexts;
    QList<Fill> FFills;
};
