#pragma once
// The base of every visible control: bounds in pixels relative to the parent's client area, the
// caption, visibility and the pop-up hint, under the names the windows use.

#include "TColor.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TControl : public QWidget {
    Q_OBJECT
public:
    explicit TControl(QWidget* parent = nullptr);

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    virtual void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    virtual void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    virtual void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    virtual void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
    virtual void SetBounds(int left, int top, int width, int height);

    // Visible as the control's own flag, independent of whether its window is shown yet.
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool value) { setVisible(value); }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value) { FHint = value; }
    // A control shows its hint only when asked to; hints are off unless the description turns them on.
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value) { FShowHint = value; }

    // What a screen reader is told the control is, and the text it reads as the control's name
    // when the program gave none. A plain area without a name by default: decoration.
    virtual QAccessible::Role AccessibleRole() const { return QAccessible::Client; }
    virtual QString AccessibleText() const { return {}; }

    const QString& Name() const { return FName; }
    void SetName(const QString& value) {
        FName = value;
        setObjectName(value);
    }

protected:
    QString FHint;
    bool FShowHint = false;
    QString FName;
};
