#include "TEdit.h"

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(true);
    SetColors(clWindow, clWindowText);
}

void TEdit::SetColors(TColor background, TColor fontColor) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ColorToQColor(background));
    palette.setColor(QPalette::Text, ColorToQColor(fontColor));
    setPalette(palette);
}
