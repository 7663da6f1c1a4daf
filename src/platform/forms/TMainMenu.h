#pragma once
// The window's menu bar: menus on the bar and their items, with "&" marking each access key and
// "-" making a separator.

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* sender)>;

class TMenuItem : public QObject {
    Q_OBJECT
public:
    TMenuItem(const QString& name, QObject* owner);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TNotifyEvent OnClick;
    // Runs the item's command as a choice from the menu does.
    void Click();

    bool IsSeparator() const { return FCaption == QLatin1String("-"); }
    QAction* Action() const { return FAction; }
    QMenu* SubMenu() const { return FMenu; }
    const std::vector<TMenuItem*>& Items() const { return FItems; }

private:
    friend class TMainMenu;
    QString FCaption;
    QAction* FAction = nullptr; // for an item in a menu, or the bar entry of a menu
    QMenu* FMenu = nullptr;     // for a menu on the bar
    std::vector<TMenuItem*> FItems;
};

class TMainMenu : public QObject {
    Q_OBJECT
public:
    TMainMenu(const QString& name, QWidget* window);
    QMenuBar* Bar() const { return FBar; }

    // A menu on the bar, then its items in order.
    TMenuItem* AddMenu(const QString& name, const QString& caption);
    TMenuItem* AddItem(TMenuItem* menu, const QString& name, const QString& caption, TNotifyEvent onClick = {});

private:
    QMenuBar* FBar;
};
