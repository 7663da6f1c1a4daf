#include "Fonts.h"

QString SubstituteFace(const QString& designedFace) {
    if (designedFace.compare(QLatin1String("Comic Sans MS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Comic Neue");
    return QStringLiteral("DejaVu Sans");
}

QFont MakeFont(const QString& designedFace, int height, TFontStyles styles) {
    QFont font(SubstituteFace(designedFace));
    font.setPixelSize(height);
    font.setBold(styles & static_cast<int>(TFontStyle::fsBold));
    font.setItalic(styles & static_cast<int>(TFontStyle::fsItalic));
    font.setUnderline(styles & static_cast<int>(TFontStyle::fsUnderline));
    font.setStrikeOut(styles & static_cast<int>(TFontStyle::fsStrikeOut));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

QFont DefaultCanvasFont() { return MakeFont(QStringLiteral("MS Sans Serif"), 11); }
