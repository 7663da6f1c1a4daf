/*
 * Sizes, places and paints a single-line label with a shadow. Changes to the caption, font, shadow
 * or access-key handling pass through AdjustBounds. When AutoSize is on, AdjustBounds measures the
 * caption and resizes the box. SetBounds then replaces the position of an aligned label with a
 * place in the parent's contentsRect. An event filter on the parent realigns the label when the
 * parent resizes.
 */
#include "TRxLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

TRxLabel::TRxLabel(QWidget* parent) : TControl(parent), FFont([this] { FontChanged(); }) {
    FQFont = FFont.ToQFont();
    setAttribute(Qt::WA_OpaquePaintEvent, !FTransparent);
    // Starts watching the parent given at construction; event handles later parent changes.
    WatchParent();
    AdjustBounds();
}

void TRxLabel::SetCaption(const QString& value) {
    if (value == FCaption)
        return;
    FCaption = value;
    AdjustBounds();
    update();
}

void TRxLabel::SetAutoSize(bool value) {
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    AdjustBounds();
}

void TRxLabel::SetAlignment(TAlignment value) {
    if (value == FAlignment)
        return;
    FAlignment = value;
    update();
}

void TRxLabel::SetAlign(TAlign value) {
    if (value == FAlign)
        return;
    FAlign = value;
    Realign();
}

void TRxLabel::SetShadowSize(int value) {
    // Negative sizes clamp to 0, which turns the shadow off in paintEvent.
    value = std::max(value, 0);
    if (value == FShadowSize)
        return;
    FShadowSize = value;
    AdjustBounds();
    update();
}

void TRxLabel::SetShadowColor(TColor value) {
    if (value == FShadowColor)
        return;
    FShadowColor = value;
    update();
}

void TRxLabel::SetShadowPos(TShadowPosition value) {
    if (value == FShadowPos)
        return;
    FShadowPos = value;
    AdjustBounds();
    update();
}

void TRxLabel::SetColor(TColor value) {
    if (value == FColor)
        return;
    FColor = value;
    update();
}

void TRxLabel::SetTransparent(bool value) {
    if (value == FTransparent)
        return;
    FTransparent = value;
    setAttribute(Qt::WA_OpaquePaintEvent, !FTransparent);
    update();
}

void TRxLabel::SetShowAccelChar(bool value) {
    if (value == FShowAccelChar)
        return;
    FShowAccelChar = value;
    AdjustBounds();
    update();
}

void TRxLabel::FontChanged() {
    FQFont = FFont.ToQFont();
    AdjustBounds();
    update();
}

void TRxLabel::SetBounds(int left, int top, int width, int height) {
    QWidget* parent = parentWidget();
    if (FAlign == alNone || !parent) {
        TControl::SetBounds(left, top, width, height);
        return;
    }
    const QRect inner = parent->contentsRect();
    switch (FAlign) {
    case alTop:
        TControl::SetBounds(inner.left(), inner.top(), inner.width(), height);
        break;
    case alBottom:
        // Example: an inner area starting at y 2 with height 100 and a 20-pixel label puts the
        // label's top at 82.
        TControl::SetBounds(inner.left(), inner.top() + inner.height() - height, inner.width(), height);
        break;
    case alLeft:
        TControl::SetBounds(inner.left(), inner.top(), width, inner.height());
        break;
    case alRight:
        TControl::SetBounds(inner.left() + inner.width() - width, inner.top(), width, inner.height());
        break;
    case alClient:
        TControl::SetBounds(inner.left(), inner.top(), inner.width(), inner.height());
        break;
    case alNone:
        break;
    }
}

void TRxLabel::Realign() {
    // Feeds the current bounds back through SetBounds, which swaps them for the aligned place.
    if (FAlign != alNone)
        SetBounds(Left(), Top(), Width(), Height());
}

void TRxLabel::AdjustBounds() {
    if (!FAutoSize)
        return;
    const QSize extent = TextExtent();
    // The 2 extra pixels pay for the 1-pixel inset on each side that paintEvent gives the text
    // rectangle.
    int width = extent.width() + 2;
    int height = extent.height();
    // The shadow adds width only when it falls to the right and height only when it falls below; a
    // left or top shadow gets no extra room.
    if (FShadowPos == spRightTop || FShadowPos == spRightBottom)
        width += FShadowSize;
    if (FShadowPos == spLeftBottom || FShadowPos == spRightBottom)
        height += FShadowSize;
    // A right-justified label resizes leftward and keeps its right edge: at x 100 and 60 wide, a
    // label needing 40 moves to x 120.
    const int left = FAlignment == taRightJustify ? Left() + Width() - width : Left();
    SetBounds(left, Top(), width, height);
}

void TRxLabel::WatchParent() {
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
    FWatchedParent = parentWidget();
    if (FWatchedParent)
        FWatchedParent->installEventFilter(this);
}

bool TRxLabel::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        WatchParent();
        Realign();
    }
    return TControl::event(event);
}

bool TRxLabel::eventFilter(QObject* watched, QEvent* event) {
    // Only size and inner-area changes of the watched parent move the label; every event still
    // passes on.
    if (watched == FWatchedParent &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ContentsRectChange))
        Realign();
    return TControl::eventFilter(watched, event);
}

namespace {
// Tab stops every eight average character widths, as the desktop's text output places them.
int TabStopDistance(const QFontMetrics& metrics) {
    // At least 1, so the tab step below never divides by zero.
    return std::max(1, 8 * metrics.averageCharWidth());
}
} // namespace

int TRxLabel::CaptionWidth(const QString& text) const {
    const QFontMetrics metrics(FQFont);
    const int flags = Qt::TextSingleLine | (FShowAccelChar ? Qt::TextShowMnemonic : 0);
    const int tab = TabStopDistance(metrics);
    const QStringList segments = text.split(QLatin1Char('\t'));
    int x = 0;
    for (int i = 0; i < segments.size(); ++i) {
        if (i > 0)
            x = (x / tab + 1) * tab;
        if (!segments[i].isEmpty())
            x += metrics.size(flags, segments[i]).width();
    }
    return x;
}

QSize TRxLabel::TextExtent() const {
    // An empty caption is measured as one space, so an auto-sized empty label keeps some width and
    // a full line height.
    const QString measured = FCaption.isEmpty() ? QStringLiteral(" ") : FCaption;
    return {CaptionWidth(measured), DesignedLineHeight(FFont.Name(), FFont.Height())};
}

QPoint TRxLabel::ShadowOffset() const {
    switch (FShadowPos) {
    case spLeftTop:
        return {-FShadowSize, -FShadowSize};
    case spLeftBottom:
        return {-FShadowSize, FShadowSize};
    case spRightBottom:
        return {FShadowSize, FShadowSize};
    case spRightTop:
        return {FShadowSize, -FShadowSize};
    }
    return {};
}

void TRxLabel::DrawCaption(QPainter& painter, const QRect& textRect) const {
    const QFontMetrics metrics(FQFont);
    int x = textRect.left();
    if (FAlignment != taLeftJustify) {
        // Centring puts half the spare width before the text, and right-justifying puts all of it
        // there; a caption wider than the box gives a negative spare.
        const int spare = textRect.width() - CaptionWidth(FCaption);
        x += FAlignment == taCenter ? spare / 2 : spare;
    }
    // No clipping to the text rectangle: only the box itself cuts the text off.
    const int flags = Qt::TextSingleLine | Qt::TextDontClip | Qt::AlignLeft | Qt::AlignTop |
                      (FShowAccelChar ? Qt::TextShowMnemonic : 0);
    const int tab = TabStopDistance(metrics);
    const QStringList segments = FCaption.split(QLatin1Char('\t'));
    int offset = 0;
    for (int i = 0; i < segments.size(); ++i) {
        // Tabs follow the same rule as in CaptionWidth, so the drawn text matches the width the
        // box was fitted to.
        if (i > 0)
            offset = (offset / tab + 1) * tab;
        if (segments[i].isEmpty())
            continue;
        const int width = metrics.size(flags, segments[i]).width();
        painter.drawText(QRect(x + offset, textRect.top(), width, textRect.height()), flags, segments[i]);
        offset += width;
    }
}

void TRxLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!FTransparent)
        painter.fillRect(rect(), ColorToQColor(FColor));
    if (FCaption.isEmpty())
        return;
    painter.setFont(FQFont);
    const QRect textRect = rect().adjusted(1, 0, -1, 0);
    if (FShadowSize > 0) {
        painter.setPen(ColorToQColor(FShadowColor));
        // The shadow goes first so the caption in the font colour lies over it.
        DrawCaption(painter, textRect.translated(ShadowOffset()));
    }
    painter.setPen(ColorToQColor(FFont.Color()));
    DrawCaption(painter, textRect);
}
