#include "SecretEditAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace SecretEditAccessible {

namespace {

// The boxes presented as secrets; a box that is gone drops out by itself.
QList<QPointer<QWidget>>& Secrets() {
    static QList<QPointer<QWidget>> boxes;
    return boxes;
}

bool IsSecret(QObject* object) {
    for (const QPointer<QWidget>& box : Secrets())
        if (box && box == object)
            return true;
    return false;
}

// Only what QAccessibleWidget offers (name, description, state, geometry, relations): no text,
// editable text or value interface, so the bus has no way to the text, and change notices, which
// it sends only for objects with a text interface, carry none of it.
class SecretBox : public QAccessibleWidget {
public:
    explicit SecretBox(QWidget* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = true;
        state.selectableText = false;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name || kind == QAccessible::Description || kind == QAccessible::Help ||
            kind == QAccessible::Accelerator)
            return QAccessibleWidget::text(kind);
        return QString();
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    return object && object->isWidgetType() && IsSecret(object) ? new SecretBox(static_cast<QWidget*>(object))
                                                                : nullptr;
}

} // namespace

void Present(QWidget* box) {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
    Secrets().removeAll(QPointer<QWidget>());
    if (IsSecret(box))
        return;
    Secrets().append(box);
    // An interface made before (every change of the box's text or name is announced, and that
    // makes one) is dropped, so the next question about the box gets the secret one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(box);
        made && !made->state().passwordEdit)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace SecretEditAccessible
