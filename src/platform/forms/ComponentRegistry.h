#pragma once
// The component palette of the design environment: which control classes exist, on which page,
// and how to make one. Controls register themselves through their module's Register(); the
// running program never consults it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class ComponentRegistry {
public:
    using Factory = std::function<QWidget*(QWidget* owner)>;
    struct Entry {
        QString ClassName;
        QString Page;
        Factory Create;
    };

    static ComponentRegistry& Global();

    // A class registered again moves to the new page with the new factory; it is listed once.
    void RegisterComponent(const QString& page, const QString& className, Factory create);
    template <class T> void RegisterComponents(const QString& page) {
        RegisterComponent(page, QString::fromLatin1(T::staticMetaObject.className()),
                          [](QWidget* owner) -> QWidget* { return new T(owner); });
    }

    bool IsRegistered(const QString& className) const { return Find(className) != nullptr; }
    // Empty when the class is not registered.
    QString PageOf(const QString& className) const;
    QStringList ClassesOn(const QString& page) const;
    // Null when the class is not registered.
    QWidget* Create(const QString& className, QWidget* owner) const;
    void Clear() { FEntries.clear(); }

private:
    const Entry* Find(const QString& className) const;

    QList<Entry> FEntries;
};
