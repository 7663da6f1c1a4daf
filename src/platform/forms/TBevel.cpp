/*
 * Draws a one-pixel bevel outline and lets mouse events fall through to what lies beneath; the
 * style only swaps the colours of the top-left and bottom-right edges.
 */
#include "TBevel.h"

#include <QPainter>

TBevel::TBevel(QWidget* parent) : TControl(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TBevel::SetStyle(TBevelStyle value) {
    FStyle = value;
    update();
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow = ColorToQColor(clBtnShadow);
    const QColor highlight = ColorToQColor(clBtnHighlight);
    const QRect r = rect();
    // A box: top and left lines in one colour, bottom and right in the other.
    painter.setPen(FStyle == bsLowered ? shadow : highlight);
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
    painter.setPen(FStyle == bsLowered ? highlight : shadow);
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}
