/*
 * Paints a panel in two layers. The panel widget paints the fill and an optional 2-pixel sunken
 * border. An inner TPanelClient child, kept over ClientRect, paints the bevel and caption through
 * PaintClient. The client's contents margins equal the bevel width, so its contentsRect is the
 * area inside the bevel. Border and bevel setters go through UpdateMargins, which resets the
 * margins and geometry and repaints both layers; colour, caption and alignment setters only
 * repaint the panel.
 */
#include "TPanel.h"

#include <QPainter>

namespace {
constexpr int kSingleBorder = 2;
}

class TPanelClient : public QWidget {
public:
    explicit TPanelClient(TPanel* panel) : QWidget(panel), FPanel(panel) {}

protected:
    // Forwards painting to the panel, which holds every setting; the friend declaration in TPanel
    // lets it call PaintClient.
    void paintEvent(QPaintEvent*) override { FPanel->PaintClient(this); }

private:
    TPanel* FPanel;
};

TPanel::TPanel(QWidget* parent) : TControl(parent), FClient(new TPanelClient(this)) { UpdateMargins(); }

// Keeps the client covering the panel less the border whenever the panel is resized.
void TPanel::resizeEvent(QResizeEvent*) { FClient->setGeometry(ClientRect()); }

void TPanel::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    // A hidden widget hears of its new size only when shown; children aligned to the client area
    // need it now.
    FClient->setGeometry(ClientRect());
}

void TPanel::SetCaption(const QString& value) {
    FCaption = value;
    update();
}

void TPanel::SetAlignment(TAlignment value) {
    FAlignment = value;
    update();
}

void TPanel::SetBorderStyle(TFormBorderStyle value) {
    FBorderStyle = value;
    UpdateMargins();
}

void TPanel::SetBevelOuter(TBevelCut value) {
    FBevelOuter = value;
    UpdateMargins();
}

void TPanel::SetColor(TColor value) {
    FColor = value;
    update();
}

QRect TPanel::ClientRect() const {
    // Example: a 100x40 panel with bsSingle gives a client at (2,2) sized 96x36; with bsNone the
    // client covers the whole panel.
    const int border = FBorderStyle == bsSingle ? kSingleBorder : 0;
    return rect().adjusted(border, border, -border, -border);
}

void TPanel::UpdateMargins() {
    // Margins match the bevel so children placed in contentsRect leave the bevel lines visible;
    // with bvNone the margins are 0.
    const int bevel = FBevelOuter == bvNone ? 0 : FBevelWidth;
    FClient->setContentsMargins(bevel, bevel, bevel, bevel);
    FClient->setGeometry(ClientRect());
    update();
    FClient->update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, ColorToQColor(FColor));
    const QColor shadow = ColorToQColor(clBtnShadow);
    const QColor highlight = ColorToQColor(clBtnHighlight);
    if (FBorderStyle == bsSingle) {
        // The sunken 2-pixel edge: outer line shadow/highlight, inner line dark/face.
        painter.setPen(shadow);
        painter.drawLine(all.left(), all.top(), all.right() - 1, all.top());
        painter.drawLine(all.left(), all.top(), all.left(), all.bottom() - 1);
        painter.setPen(highlight);
        painter.drawLine(all.left(), all.bottom(), all.right(), all.bottom());
        painter.drawLine(all.right(), all.top(), all.right(), all.bottom());
        painter.setPen(QColor(105, 105, 105));
        painter.drawLine(all.left() + 1, all.top() + 1, all.right() - 2, all.top() + 1);
        painter.drawLine(all.left() + 1, all.top() + 1, all.left() + 1, all.bottom() - 2);
        painter.setPen(ColorToQColor(clBtnFace));
        painter.drawLine(all.left() + 1, all.bottom() - 1, all.right() - 1, all.bottom() - 1);
        painter.drawLine(all.right() - 1, all.top() + 1, all.right() - 1, all.bottom() - 1);
    }
}

void TPanel::PaintClient(QWidget* client) {
    QPainter painter(client);
    const QRect area = client->rect();
    painter.fillRect(area, ColorToQColor(FColor));
    const QColor shadow = ColorToQColor(clBtnShadow);
    const QColor highlight = ColorToQColor(clBtnHighlight);
    if (FBevelOuter != bvNone) {
        // Raised puts the light colour top-left and the dark one bottom-right; lowered swaps them.
        const QColor topLeft = FBevelOuter == bvRaised ? highlight : shadow;
        const QColor bottomRight = FBevelOuter == bvRaised ? shadow : highlight;
        painter.setPen(topLeft);
        painter.drawLine(area.left(), area.top(), area.right(), area.top());
        painter.drawLine(area.left(), area.top(), area.left(), area.bottom());
        painter.setPen(bottomRight);
        painter.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
        painter.drawLine(area.right(), area.top(), area.right(), area.bottom());
    }
    // The client paints the caption, so the panel's children, which are the client's children, are
    // drawn over it.
    if (!FCaption.isEmpty()) {
        painter.setPen(ColorToQColor(clWindowText));
        painter.setFont(font());
        const int align = (FAlignment == taLeftJustify    ? Qt::AlignLeft
                           : FAlignment == taRightJustify ? Qt::AlignRight
                                                          : Qt::AlignHCenter) |
                          Qt::AlignVCenter;
        // Centring happens inside the bevel: with a 1-pixel bevel, a 96x36 client gives a 94x34
        // text box at (1,1).
        painter.drawText(client->contentsRect(), align, FCaption);
    }
}
