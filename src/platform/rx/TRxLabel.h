#pragma once
// An opaque label that draws its caption twice, first offset in a shadow colour, then in the font
// colour; it can fit its box to the caption and rest against an edge of its parent's inner area.

#include "TRxFont.h"
#include "platform/forms/TControl.h"

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>

// Where the shadow falls relative to the caption.
enum TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };

class TRxLabel : public TControl {
    Q_OBJECT
public:
    explicit TRxLabel(QWidget* parent = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);
    int ShadowSize() const { return FShadowSize; }
    void SetShadowSize(int value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value);
    TShadowPosition ShadowPos() const { return FShadowPos; }
    void SetShadowPos(TShadowPosition value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    // "&" marks an access key (drawn underlined, "&&" draws one "&") unless this is off.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);

    TRxFont& Font() { return FFont; }
    const TRxFont& Font() const { return FFont; }
    void SetFont(const TRxFont& value) { FFont.Assign(value); }

    // An aligned label takes its place from the parent's inner area whatever bounds it is given.
    void SetBounds(int left, int top, int width, int height) override;

    // The caption's size on one line in the label's font: the extent the automatic size fits.
    QSize TextExtent() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FontChanged();
    void AdjustBounds();
    void Realign();
    void WatchParent();
    QPoint ShadowOffset() const;
    // Draws the caption on one line with tabs expanded, aligned within the rectangle.
    void DrawCaption(class QPainter& painter, const QRect& textRect) const;
    int CaptionWidth(const QString& text) const;

    QString FCaption;
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
    TAlign FAlign = alNone;
    int FShadowSize = 1;
    TColor FShadowColor = clBtnHighlight;
    TShadowPosition FShadowPos = spLeftTop;
    TColor FColor = clBtnFace;
    bool FTransparent = false;
    bool FShowAccelChar = true;
    TRxFont FFont;
    QFont FQFont;
    QPointer<QWidget> FWatchedParent;
};
