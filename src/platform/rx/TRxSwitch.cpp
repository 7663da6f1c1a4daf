#include "TRxSwitch.h"

#include "RxArtwork.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TRxSwitch::TRxSwitch(QWidget* parent) : TControl(parent) {
    // Tab reaches the switch; a left press focuses it explicitly, and other buttons must not.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetGlyphOff(LoadArtwork(QStringLiteral("switch-off.xpm")));
    SetGlyphOn(LoadArtwork(QStringLiteral("switch-on.xpm")));
}

void TRxSwitch::SetColor(TColor value) {
    if (value == FColor)
        return;
    FColor = value;
    update();
}

void TRxSwitch::SetStateOn(bool value) {
    if (value == FStateOn)
        return;
    FStateOn = value;
    update();
    const auto& handler = FStateOn ? OnOn : OnOff;
    if (handler)
        handler();
}

void TRxSwitch::SetGlyphOff(const QImage& value) {
    FGlyphOff = value;
    FPixmapOff = MaskedPixmap(value, BottomLeftColor(value));
    update();
}

void TRxSwitch::SetGlyphOn(const QImage& value) {
    FGlyphOn = value;
    FPixmapOn = MaskedPixmap(value, BottomLeftColor(value));
    update();
}


QRect TRxSwitch::GlyphRect() const {
    const QSize size = CurrentPixmap().size();
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

void TRxSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor box = ColorToQColor(FColor);
    painter.fillRect(rect(), box);
    const QRect glyph = GlyphRect();
    painter.drawPixmap(glyph.topLeft(), CurrentPixmap());
    if (FShowFocus && hasFocus()) {
        // Every other pixel of the outline in the inverse of the box colour: what an XOR-drawn
        // dotted focus rectangle leaves on a plain fill.
        const QRect outline = glyph.adjusted(-1, -1, 1, 1);
        const QColor dot(255 - box.red(), 255 - box.green(), 255 - box.blue());
        painter.setPen(dot);
        for (int x = outline.left(); x <= outline.right(); x += 2) {
            painter.drawPoint(x, outline.top());
            painter.drawPoint(x, outline.bottom());
        }
        for (int y = outline.top(); y <= outline.bottom(); y += 2) {
            painter.drawPoint(outline.left(), y);
            painter.drawPoint(outline.right(), y);
        }
    }
}

bool TRxSwitch::TakeFocusAndFlip() {
    // The focus moves before anything else, so the control that had it finishes its work (a field
    // hands its text to the record) first; a control that keeps the focus cancels the press.
    setFocus(Qt::MouseFocusReason);
    if (window()->focusWidget() != this)
        return false;
    SetStateOn(!FStateOn);
    return true;
}

void TRxSwitch::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    FClickPending = TakeFocusAndFlip();
}

void TRxSwitch::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click flips again but its release is no click: one double
    // click makes one click in all.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    FClickPending = false;
    TakeFocusAndFlip();
}

void TRxSwitch::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !FClickPending)
        return;
    FClickPending = false;
    if (rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

void TRxSwitch::keyPressEvent(QKeyEvent* event) {
    if (event->key() == FToggleKey && event->modifiers() == Qt::NoModifier) {
        event->accept();
        SetStateOn(!FStateOn);
        return;
    }
    TControl::keyPressEvent(event);
}

void TRxSwitch::focusInEvent(QFocusEvent* event) {
    update();
    TControl::focusInEvent(event);
}

void TRxSwitch::focusOutEvent(QFocusEvent* event) {
    update();
    TControl::focusOutEvent(event);
}
