#pragma once
// The font of a shadowed label as a window description gives it: designed face, character height
// in pixels, colour and style. Its owner hears of every change, because a change refits the label.

#include "platform/forms/Fonts.h"
#include "platform/forms/TColor.h"

#include <QFont>
#include <QString>
#include <functional>

class TRxFont {
public:
    explicit TRxFont(std::function<void()> onChange = {});
    TRxFont(const TRxFont&) = delete;
    TRxFont& operator=(const TRxFont&) = delete;

    const QString& Name() const { return FName; }
    void SetName(const QString& value);
    int Height() const { return FHeight; }
    void SetHeight(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles value);

    // Takes every setting of another font at once, with one notification.
    void Assign(const TRxFont& source);
    // The face this system draws the designed one with.
    QFont ToQFont() const { return MakeFont(FName, FHeight, FStyle); }

private:
    void Changed();

    QString FName = QStringLiteral("MS Sans Serif");
    int FHeight = 11;
    TColor FColor = clWindowText;
    TFontStyles FStyle = 0;
    std::function<void()> FOnChange;
};
