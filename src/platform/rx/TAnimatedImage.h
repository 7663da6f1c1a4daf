#pragma once
// A picture of several frames side by side that shows one of them, stretched over the control,
// with the picture's see-through colour letting the parent show beneath.

#include "platform/forms/TControl.h"

#include <QImage>
#include <QPixmap>

class TAnimatedImage : public TControl {
    Q_OBJECT
public:
    explicit TAnimatedImage(QWidget* parent = nullptr);
    // A picture a screen reader passes over: it has no name.
    QAccessible::Role AccessibleRole() const override { return QAccessible::Graphic; }

    // Setting the picture takes the colour of its bottom-left pixel as the see-through colour.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& value);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);
    // Frames are numbered from 0; a number outside the picture is refused.
    int GlyphNum() const { return FGlyphNum; }
    void SetGlyphNum(int value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    QRgb TransparentColor() const { return FTransparentColor; }

    // The part of the picture that is the current frame.
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FrameChanged();

    QImage FGlyph;
    int FNumGlyphs = 1;
    int FGlyphNum = 0;
    bool FStretch = true;
    QRgb FTransparentColor = 0;
    QPixmap FFrame; // the current frame with its see-through colour masked out
};
