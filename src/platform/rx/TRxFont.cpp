/*
 * Holds a label's font settings. Each setter calls the owner's change callback only when the value
 * actually changes; an equal value is ignored.
 */
#include "TRxFont.h"

TRxFont::TRxFont(std::function<void()> onChange) : FOnChange(std::move(onChange)) {}

void TRxFont::SetName(const QString& value) {
    if (value == FName)
        return;
    FName = value;
    Changed();
}

void TRxFont::SetHeight(int value) {
    if (value == FHeight)
        return;
    FHeight = value;
    Changed();
}

void TRxFont::SetColor(TColor value) {
    if (value == FColor)
        return;
    FColor = value;
    Changed();
}

void TRxFont::SetStyle(TFontStyles value) {
    if (value == FStyle)
        return;
    FStyle = value;
    Changed();
}

void TRxFont::Assign(const TRxFont& source) {
    if (&source == this)
        return;
    FName = source.FName;
    FHeight = source.FHeight;
    FColor = source.FColor;
    FStyle = source.FStyle;
    // Notifies once even when the source holds identical settings.
    Changed();
}

void TRxFont::Changed() {
    if (FOnChange)
        FOnChange();
}
