/*
 * Sets hint behaviour for the whole application: a proxy over the Fusion style fixes the tooltip
 * delays, the tooltip palette takes the info colours, and an application-wide event filter decides
 * every tooltip. It shows a hint only when the nearest TControl above the widget, within its
 * window, has ShowHint set.
 */
#include "HintController.h"

#include "TControl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>

namespace {
class HintTimingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return HintController::kWakeUpDelayMs;
        // A zero fall-asleep delay makes each hint wait the full wake-up delay, even right after
        // another hint has closed.
        if (hint == QStyle::SH_ToolTip_FallAsleepDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

void HintController::Install(QApplication* app) {
    // A repeated call for the same application does nothing; a different application object gets
    // the style, palette and filter again.
    static QApplication* installedOn = nullptr;
    if (installedOn == app)
        return;
    installedOn = app;
    app->setStyle(new HintTimingStyle(QStringLiteral("Fusion")));
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ColorToQColor(clInfoBk));
    palette.setColor(QPalette::ToolTipText, ColorToQColor(clWindowText));
    QToolTip::setPalette(palette);
    app->installEventFilter(new HintController(app));
}

bool HintController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // The hint belongs to the control under the pointer; a part of a control (a navigator button)
    // may carry a hint of its own, shown when the control shows hints.
    TControl* control = nullptr;
    for (QObject* object = watched; object && !control; object = object->parent()) {
        control = qobject_cast<TControl*>(object);
        // The walk stops at the window, so a control in an owning window never supplies the hint.
        if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
            break;
    }
    if (control && control->ShowHint()) {
        const QString text =
            (widget && widget != control && !widget->toolTip().isEmpty()) ? widget->toolTip() : control->Hint();
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, widget, widget ? widget->rect() : QRect(), kShowTimeMs);
            return true;
        }
    }
    QToolTip::hideText();
    return true; // no other widget shows a hint
}
