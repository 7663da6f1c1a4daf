/*
 * Maps the designed faces onto installed ones and builds fonts sized in pixels with the style bits
 * applied. DesignedLineHeight answers from fixed values for the two designed faces, so boxes keep
 * their designed sizes whatever the substitute measures; only other faces are measured through
 * MakeFont.
 */
#include "Fonts.h"

#include <QFontMetrics>
#include <cmath>

QString SubstituteFace(const QString& designedFace) {
    // Only this one face has its own substitute; every other name, unknown ones included, gets the
    // sans face.
    if (designedFace.compare(QLatin1String("Comic Sans MS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Comic Neue");
    return QStringLiteral("Liberation Sans");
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

int DesignedLineHeight(const QString& designedFace, int height) {
    if (designedFace.compare(QLatin1String("Comic Sans MS"), Qt::CaseInsensitive) == 0) {
        // Measured line heights of the designed face at the heights the windows use; between them
        // its ascent and descent come to about 1.39 of the character height.
        switch (height) {
        case 11: return 15;
        case 15: return 20;
        case 16: return 23;
        case 21: return 29;
        case 32: return 45;
        // For example, height 20 gives lround(27.8) = 28.
        default: return static_cast<int>(std::lround(height * 1.39));
        }
    }
    if (designedFace.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 && height == 11)
        return 13;
    return QFontMetrics(MakeFont(designedFace, height)).height();
}
