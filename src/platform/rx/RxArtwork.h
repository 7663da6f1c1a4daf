#pragma once
// The program's own pictures, compiled in under ":/velmoran/", and the colour-keyed transparency
// the small pictures use: the colour of a picture's bottom-left pixel is its see-through colour.

#include <QImage>
#include <QPixmap>
#include <QString>

// A picture of the resource file by its file name ("switch-off.xpm"); a null image when missing.
QImage LoadArtwork(const QString& fileName);

// The see-through colour of a picture: the colour of its bottom-left pixel.
QRgb BottomLeftColor(const QImage& picture);

// The picture with every pixel of the given colour masked out, ready to be drawn over anything.
QPixmap MaskedPixmap(const QImage& picture, QRgb transparentColor);
