/*
 * Gives every TControl widget a screen-reader interface whose role comes from AccessibleRole and
 * whose name falls back to AccessibleText; Qt calls the factory installed below for each object it
 * needs to describe.
 */
#include "ControlAccessible.h"

#include "TControl.h"

#include <QAccessibleWidget>

namespace {
class ControlAccessible : public QAccessibleWidget {
public:
    explicit ControlAccessible(TControl* control) : QAccessibleWidget(control, control->AccessibleRole()) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // Only an empty Name falls back, so a name the standard widget lookup already finds still
        // wins.
        if (kind == QAccessible::Name && text.isEmpty())
            text = static_cast<const TControl*>(widget())->AccessibleText();
        return text;
    }
};

QAccessibleInterface* ControlFactory(const QString&, QObject* object) {
    // Asked for each class of an object in turn; a control answers at its most derived class.
    if (auto* control = qobject_cast<TControl*>(object); control && object->isWidgetType())
        return new ControlAccessible(control);
    return nullptr;
}
} // namespace

void InstallControlAccessibility() {
    // The static flag keeps repeated calls from installing the factory twice.
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(ControlFactory);
    installed = true;
}
