/*
 * Runs the paint cycle of self-drawing controls: each paint event fills the dirty region with the
 * resolved background, binds the canvas to a painter device clipped to that region, and calls
 * Paint, then puts back the canvas's previous device. With ParentColor the background comes from
 * the parent instead of the control's own colour.
 */
#include "TCustomControl.h"

#include "CanvasPainterDevice.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
// Packs the colour as 0x00BBGGRR; for example, red 255, green 128 and blue 0 give 0x0080FF.
TColor ToTColor(const QColor& color) {
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}
} // namespace

TCustomControl::TCustomControl(QWidget* parent) : TControl(parent) {
    // The control paints every pixel itself in paintEvent; Qt must not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCustomControl::SetColor(TColor value) {
    // Setting a colour always stops the control taking its parent's, even when the value is
    // unchanged.
    FParentColor = false;
    if (value == FColor)
        return;
    FColor = value;
    update();
}

void TCustomControl::SetParentColor(bool value) {
    if (value == FParentColor)
        return;
    FParentColor = value;
    update();
}

TColor TCustomControl::ParentBackgroundColor() const {
    QWidget* parent = parentWidget();
    if (!parent)
        return clBtnFace;
    // A self-drawing parent resolves its own background, so the lookup climbs the chain of such
    // parents.
    if (auto* control = qobject_cast<TCustomControl*>(parent))
        return control->BackgroundColor();
    return ToTColor(parent->palette().color(parent->backgroundRole()));
}

TColor TCustomControl::BackgroundColor() const {
    return FParentColor ? ParentBackgroundColor() : FColor;
}

void TCustomControl::Update() {
    Repaint();
}

void TCustomControl::Repaint() {
    repaint();
}

void TCustomControl::PaintTo(CanvasDevice& device) {
    // The canvas must not keep pointing at a device that ends with this call, even if Paint throws.
    struct Binding {
        TCanvas& canvas;
        CanvasDevice* previous;
        ~Binding() { canvas.SetDevice(previous); }
    } binding{FCanvas, FCanvas.Device()};
    FCanvas.SetDevice(&device);
    Paint();
}

void TCustomControl::paintEvent(QPaintEvent* event) {
    ++FPaintCount;
    QPainter painter(this);
    const QRect r = event->rect();
    // Turns the width and height into exclusive right and bottom edges.
    const TRect clip{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    painter.fillRect(r, ColorToQColor(BackgroundColor()));
    CanvasPainterDevice device(&painter, clip);
    PaintTo(device);
}
