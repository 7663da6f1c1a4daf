#pragma once
// The inactive hint area: a plain box of its colour that shows nothing and takes no input, there
// only so that the pointer resting on it brings up its hint.

#include "platform/forms/TControl.h"

class TSecretPanel : public TControl {
    Q_OBJECT
public:
    explicit TSecretPanel(QWidget* parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor value);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Clicks stop here and do nothing; they are not passed on to the window beneath.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TColor FColor = clBtnFace;
};
