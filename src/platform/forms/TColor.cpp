#include "TColor.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {
// Fixed values keep drawing identical on every desktop theme, offscreen included: the classic
// desktop scheme the window layouts were designed for.
QColor SystemColor(int index) {
    switch (index) {
    case 0x0F: return QColor(240, 240, 240); // button face
    case 0x10: return QColor(160, 160, 160); // 3-D shadow
    case 0x14: return QColor(255, 255, 255); // 3-D highlight
    case 0x05: return QColor(255, 255, 255); // window background
    case 0x08: return QColor(0, 0, 0);       // window text
    case 0x18: return QColor(255, 255, 225); // tooltip background
    default: return QColor(0, 0, 0);
    }
}
} // namespace

QColor ColorToQColor(TColor color) {
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) == 0x80000000u)
        return SystemColor(static_cast<int>(value & 0xFFu));
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

void SetTextBoxColors(QWidget* box, TColor background, TColor fontColor) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, ColorToQColor(background));
    palette.setColor(QPalette::Text, ColorToQColor(fontColor));
    box->setPalette(palette);
}
