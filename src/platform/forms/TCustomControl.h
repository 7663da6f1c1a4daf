#pragma once
// The base of controls that draw themselves: a window, a canvas bound to it while it paints, and
// the paint cycle (erase with the control's colour, then Paint).

#include "CanvasDevice.h"
#include "CanvasTools.h"
#include "TCanvas.h"
#include "TControl.h"

class QPaintEvent;

class TCustomControl : public TControl {
    Q_OBJECT
public:
    explicit TCustomControl(QWidget* parent = nullptr);

    TCanvas* Canvas() { return &FCanvas; }

    // The colour the window is erased with before each paint.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    // True: erase with the parent's background instead of Color.
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    TColor BackgroundColor() const;
    TColor ParentBackgroundColor() const;

    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value) { FParentFont = value; }

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value) { FAlign = value; }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int value) { FTabOrder = value; }

    // Brings the window's pixels up to date now. Qt keeps no pending region per widget that could
    // be flushed on its own, so this paints the whole control at once.
    virtual void Update();
    // Paints the whole control now, before returning (nothing happens while the window is hidden).
    void Repaint();
    // Runs one Paint with the canvas bound to another surface, e.g. an image or a recording device.
    void PaintTo(CanvasDevice& device);
    // Paint events the window has handled, so that callers can tell a painting call from one that
    // only schedules a paint.
    int PaintCount() const { return FPaintCount; }

protected:
    // Draws the control on Canvas(); the canvas is bound only while this runs.
    virtual void Paint() {}
    void paintEvent(QPaintEvent* event) override;

private:
    TCanvas FCanvas;
    TFont FFont;
    TColor FColor = clWindow;
    bool FParentColor = true;
    bool FParentFont = true;
    TAlign FAlign = alNone;
    int FTabOrder = -1;
    int FPaintCount = 0;
};
