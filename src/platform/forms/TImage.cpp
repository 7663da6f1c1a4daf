/*
 * Stores the picture, schedules a repaint when it changes, and draws it unscaled at the origin.
 */
#include "TImage.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : TControl(parent) {}

void TImage::SetPicture(const QImage& value) {
    FPicture = value;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
}
