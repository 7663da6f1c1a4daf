/*
 * Measures text with fixed widths and records draw calls instead of painting: a width is the
 * character count times the style's width, and each draw appends to a list that Clear empties.
 */
#include "CanvasFixedMetrics.h"

CanvasFixedMetrics::CanvasFixedMetrics(const TRect& clip, int charWidth, int boldCharWidth, int lineHeight)
    : FClip(clip), FCharWidth(charWidth), FBoldCharWidth(boldCharWidth), FLineHeight(lineHeight) {}

// Only the bold bit changes the width; italic or underline keep the normal width.
int CanvasFixedMetrics::CharWidth(TFontStyles style) const {
    return (style & static_cast<int>(TFontStyle::fsBold)) ? FBoldCharWidth : FCharWidth;
}

// Counts UTF-16 units, so "abc" in bold with the defaults measures 21 by 13.
TSize CanvasFixedMetrics::MeasureText(const QString& text, const TFont& font) {
    return {static_cast<int>(text.size()) * CharWidth(font.Style()), FLineHeight};
}

int CanvasFixedMetrics::AverageCharWidth(const TFont& font) {
    return CharWidth(font.Style());
}

void CanvasFixedMetrics::DrawText(int x, int y, const QString& text, const TFont& font) {
    FTexts.append({x, y, text, font.Style(), font.Color()});
}

void CanvasFixedMetrics::FillRect(const TRect& rect, TColor color) {
    FFills.append({rect, color});
}

void CanvasFixedMetrics::Clear() {
    FTexts.clear();
    FFills.clear();
}
