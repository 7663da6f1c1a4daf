/*
 * Places the control, clamping a negative width or height to zero.
 */
#include "TControl.h"

TControl::TControl(QWidget* parent) : QWidget(parent) {}

void TControl::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, width < 0 ? 0 : width, height < 0 ? 0 : height);
}
