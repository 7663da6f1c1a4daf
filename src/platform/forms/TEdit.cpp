/*
 * Builds a framed line edit in the window and window-text system colours.
 */
#include "TEdit.h"

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(true);
    SetColors(clWindow, clWindowText);
}

void TEdit::SetColors(TColor background, TColor fontColor) { SetTextBoxColors(this, background, fontColor); }
