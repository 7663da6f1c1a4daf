/*
 * Keeps one process-wide list of component classes, each with a page and a factory, searched
 * linearly by class name in registration order.
 */
#include "ComponentRegistry.h"

ComponentRegistry& ComponentRegistry::Global() {
    static ComponentRegistry registry;
    return registry;
}

// Registering a class name again replaces its page and factory in place, so it keeps its original
// position in ClassesOn.
void ComponentRegistry::RegisterComponent(const QString& page, const QString& className, Factory create) {
    for (Entry& entry : FEntries) {
        if (entry.ClassName == className) {
            entry.Page = page;
            entry.Create = std::move(create);
            return;
        }
    }
    FEntries.append({className, page, std::move(create)});
}

const ComponentRegistry::Entry* ComponentRegistry::Find(const QString& className) const {
    for (const Entry& entry : FEntries)
        if (entry.ClassName == className)
            return &entry;
    return nullptr;
}

QString ComponentRegistry::PageOf(const QString& className) const {
    const Entry* entry = Find(className);
    return entry ? entry->Page : QString();
}


QStringList ComponentRegistry::ClassesOn(const QString& page) const {
    QStringList classes;
    for (const Entry& entry : FEntries)
        if (entry.Page == page)
            classes.append(entry.ClassName);
    return classes;
}

// Returns null for an unregistered class; otherwise the factory gets the owner as given.
QWidget* ComponentRegistry::Create(const QString& className, QWidget* owner) const {
    const Entry* entry = Find(className);
    return entry ? entry->Create(owner) : nullptr;
}
