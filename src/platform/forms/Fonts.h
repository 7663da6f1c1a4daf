#pragma once
// The faces the windows were designed with, mapped to the faces this system has. Heights are
// character heights in pixels (the em height without internal leading).

#include <QFont>
#include <QString>

enum class TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int; // bit set of TFontStyle values

// "Comic Sans MS" -> Comic Neue; "MS Sans Serif" -> the system sans face.
QString SubstituteFace(const QString& designedFace);
QFont MakeFont(const QString& designedFace, int height, TFontStyles styles = 0);
// The canvas default: "MS Sans Serif" at 8 points, character height 11.
QFont DefaultCanvasFont();
// The line height of the designed face at a character height, as the windows were laid out with
// it; a substitute face keeps the designed line heights so that every box keeps its designed size.
int DesignedLineHeight(const QString& designedFace, int height);
