#pragma once
// A two-picture switch: every left press (or the toggle key) flips it between its off and on
// pictures; a press released inside it is a click.

#include "platform/forms/TControl.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>

class TRxSwitch : public TControl {
    Q_OBJECT
public:
    explicit TRxSwitch(QWidget* parent = nullptr);
    // Clicked like a button; the window names it by what the click does.
    QAccessible::Role AccessibleRole() const override { return QAccessible::Button; }

    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool StateOn() const { return FStateOn; }
    // A change of state repaints and fires OnOn or OnOff.
    void SetStateOn(bool value);
    // The pictures as given; the colour of each one's bottom-left pixel is drawn see-through.
    const QImage& GlyphOff() const { return FGlyphOff; }
    void SetGlyphOff(const QImage& value);
    const QImage& GlyphOn() const { return FGlyphOn; }
    void SetGlyphOn(const QImage& value);
    // Kept for the window description; a switch never draws its caption.
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    // The key that flips the switch while it has the focus (a Qt::Key value).
    int ToggleKey() const { return FToggleKey; }
    void SetToggleKey(int value) { FToggleKey = value; }
    bool ShowFocus() const { return FShowFocus; }

    std::function<void()> OnClick;
    std::function<void()> OnOn;
    std::function<void()> OnOff;

    // Where the current picture is drawn: centred in the box.
    QRect GlyphRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The press part of a click: focus first, then the flip. False when the focus stayed elsewhere.
    bool TakeFocusAndFlip();
    const QPixmap& CurrentPixmap() const { return FStateOn ? FPixmapOn : FPixmapOff; }

    TColor FColor = clBtnFace;
    bool FStateOn = false;
    QImage FGlyphOff;
    QImage FGlyphOn;
    QPixmap FPixmapOff;
    QPixmap FPixmapOn;
    QString FCaption;
    int FToggleKey = Qt::Key_Space;
    bool FShowFocus = true;
    // A left press is down whose release inside the box makes a click.
    bool FClickPending = false;
};
