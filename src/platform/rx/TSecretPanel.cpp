#include "TSecretPanel.h"

#include <QMouseEvent>
#include <QPainter>

TSecretPanel::TSecretPanel(QWidget* parent) : TControl(parent) {
    // Still under the pointer for its hint, so mouse events must reach it; it only never focuses.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSecretPanel::SetColor(TColor value) {
    if (value == FColor)
        return;
    FColor = value;
    update();
}

void TSecretPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ColorToQColor(FColor));
}

void TSecretPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void TSecretPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void TSecretPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
