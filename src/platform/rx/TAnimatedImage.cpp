/*
 * Shows one frame of a horizontal strip of equal-width frames. Every change of picture, frame
 * count or frame number goes through FrameChanged. FrameChanged cuts the current frame out with
 * FrameRect and masks the see-through colour taken from the whole picture's bottom-left pixel. It
 * caches the result, which paintEvent then draws.
 */
#include "TAnimatedImage.h"

#include "RxArtwork.h"

#include <QPainter>

TAnimatedImage::TAnimatedImage(QWidget* parent) : TControl(parent) {
    // Not opaque: whatever the parent painted stays visible where the frame is see-through.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TAnimatedImage::SetGlyph(const QImage& value) {
    FGlyph = value;
    FTransparentColor = BottomLeftColor(value);
    if (FGlyphNum >= FNumGlyphs)
        FGlyphNum = 0;
    FrameChanged();
}

void TAnimatedImage::SetNumGlyphs(int value) {
    if (value < 1 || value == FNumGlyphs)
        return;
    FNumGlyphs = value;
    if (FGlyphNum >= FNumGlyphs)
        FGlyphNum = 0;
    FrameChanged();
}

void TAnimatedImage::SetGlyphNum(int value) {
    if (value < 0 || value >= FNumGlyphs || value == FGlyphNum)
        return;
    FGlyphNum = value;
    FrameChanged();
}

void TAnimatedImage::SetStretch(bool value) {
    if (value == FStretch)
        return;
    FStretch = value;
    update();
}


QRect TAnimatedImage::FrameRect() const {
    if (FGlyph.isNull())
        return {};
    // Integer division drops leftover columns: a 50-pixel picture with 4 frames gives 12-pixel
    // frames starting at x 0, 12, 24 and 36.
    const int frameWidth = FGlyph.width() / FNumGlyphs;
    return {FGlyphNum * frameWidth, 0, frameWidth, FGlyph.height()};
}

void TAnimatedImage::FrameChanged() {
    FFrame = MaskedPixmap(FGlyph.copy(FrameRect()), FTransparentColor);
    update();
}

void TAnimatedImage::paintEvent(QPaintEvent*) {
    if (FFrame.isNull())
        return;
    QPainter painter(this);
    // Nearest-pixel stretching keeps the picture's own colours; the mask stretches with it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Without stretching, the frame sits unscaled at the top-left, so it may be cut off or leave
    // uncovered space.
    if (FStretch)
        painter.drawPixmap(rect(), FFrame);
    else
        painter.drawPixmap(0, 0, FFrame);
}
