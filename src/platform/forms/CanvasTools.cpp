/*
 * Starts each font from the canvas default face and applies the style bits to a copy, leaving the
 * stored face unchanged.
 */
#include "CanvasTools.h"

TFont::TFont() : FFace(DefaultCanvasFont()) {}

QFont TFont::QtFont() const {
    QFont font = FFace;
    font.setBold(HasStyle(TFontStyle::fsBold));
    font.setItalic(HasStyle(TFontStyle::fsItalic));
    font.setUnderline(HasStyle(TFontStyle::fsUnderline));
    font.setStrikeOut(HasStyle(TFontStyle::fsStrikeOut));
    return font;
}
