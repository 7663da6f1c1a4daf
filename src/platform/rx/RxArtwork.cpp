#include "RxArtwork.h"

#include <QBitmap>
#include <mutex>

// The resource file lives in a static library; unless something names its initialiser, the linker
// leaves it out and every ":/velmoran/" path comes back empty.
static void RegisterArtwork() {
    Q_INIT_RESOURCE(velmoran);
}

QImage LoadArtwork(const QString& fileName) {
    static std::once_flag registered;
    std::call_once(registered, RegisterArtwork);
    return QImage(QStringLiteral(":/velmoran/") + fileName);
}

QRgb BottomLeftColor(const QImage& picture) {
    if (picture.isNull())
        return 0;
    return picture.pixel(0, picture.height() - 1) | 0xFF000000u;
}

QPixmap MaskedPixmap(const QImage& picture, QRgb transparentColor) {
    if (picture.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(picture.convertToFormat(QImage::Format_RGB32));
    pixmap.setMask(pixmap.createMaskFromColor(QColor::fromRgb(transparentColor), Qt::MaskInColor));
    return pixmap;
}
