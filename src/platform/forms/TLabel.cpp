/*
 * Keeps a label's caption, colour and font. With AutoSize on, every caption or font change resizes
 * the label to the text's width and the designed line height. Painting fills with the parent's
 * window colour, then draws the caption from the top-left with & mnemonics shown.
 */
#include "TLabel.h"

#include "Fonts.h"

#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel(QWidget* parent) : TControl(parent) {}

void TLabel::SetCaption(const QString& value) {
    FCaption = value;
    AdjustBounds();
    update();
}

void TLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustBounds();
}

void TLabel::SetFontColor(TColor value) {
    FFontColor = value;
    update();
}

void TLabel::SetLabelFont(const QString& designedFace, int height) {
    FFace = designedFace;
    FFontHeight = height;
    setFont(MakeFont(designedFace, height));
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    if (!FAutoSize)
        return;
    const QFontMetrics metrics(font());
    // An empty caption measures as one space, so the width stays above zero; doubled ampersands
    // count as one character, as they are drawn.
    const QString shown = FCaption.isEmpty() ? QStringLiteral(" ") : QString(FCaption).replace(QLatin1String("&&"), QLatin1String("&"));
    SetBounds(Left(), Top(), metrics.horizontalAdvance(shown), DesignedLineHeight(FFace, FFontHeight));
}

QColor TLabel::BackgroundColor() const {
    return parentWidget() ? parentWidget()->palette().color(QPalette::Window) : ColorToQColor(clBtnFace);
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColor());
    painter.setPen(ColorToQColor(FFontColor));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, FCaption);
}
