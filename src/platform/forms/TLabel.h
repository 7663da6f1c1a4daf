#pragma once
// A plain opaque label that fits its box to its caption and takes its parent's colour.

#include "TControl.h"

#include <QFont>

class TLabel : public TControl {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);
    // The face and character height the label was designed with.
    void SetLabelFont(const QString& designedFace, int height);
    // The background: the parent's colour unless a colour of its own was set.
    QColor BackgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void AdjustBounds();

    QString FCaption;
    bool FAutoSize = true;
    TColor FFontColor = clWindowText;
    QString FFace = QStringLiteral("MS Sans Serif");
    int FFontHeight = 11;
};
