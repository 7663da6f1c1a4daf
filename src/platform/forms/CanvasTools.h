#pragma once
// The brush, pen and font a TCanvas draws with. Each is a plain value: a canvas reads it at the
// moment it draws, so changing one affects only what is drawn afterwards.

#include "Fonts.h"
#include "TColor.h"

#include <QFont>

enum class TBrushStyle { bsSolid, bsClear };
enum class TPenStyle { psSolid, psClear };

class TBrush {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle value) { FStyle = value; }

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = TBrushStyle::bsSolid;
};

class TPen {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    int Width() const { return FWidth; }
    void SetWidth(int value) { FWidth = value < 1 ? 1 : value; }
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle value) { FStyle = value; }

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = TPenStyle::psSolid;
};

// Face and size come from a QFont (the canvas default unless replaced); the style bits are kept
// apart so that markup can switch them without touching the face.
class TFont {
public:
    TFont();

    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles value) { FStyle = value; }
    bool HasStyle(TFontStyle style) const { return (FStyle & static_cast<int>(style)) != 0; }

    // The face and size, without the style bits.
    const QFont& Face() const { return FFace; }
    void SetFace(const QFont& value) { FFace = value; }

    // Face, size and style together, ready for QPainter and QFontMetrics.
    QFont QtFont() const;

private:
    TColor FColor = clWindowText;
    TFontStyles FStyle = 0;
    QFont FFace;
};
