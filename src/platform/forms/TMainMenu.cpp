/*
 * Builds a menu bar drawn inside the window and wraps each menu and each item in a TMenuItem owned
 * by the TMainMenu. AddMenu has to make the menu before AddItem can fill it, because AddItem
 * writes into that menu's QMenu. Items are appended in call order and also recorded in the menu's
 * Items list. Choosing an item reaches its OnClick handler through Click.
 */
#include "TMainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

TMenuItem::TMenuItem(const QString& name, QObject* owner) : QObject(owner) { setObjectName(name); }

void TMenuItem::SetCaption(const QString& value) {
    FCaption = value;
    if (FMenu)
        FMenu->setTitle(value);
    if (FAction)
        FAction->setText(value);
}

void TMenuItem::Click() {
    if (OnClick)
        OnClick(this);
}

TMainMenu::TMainMenu(const QString& name, QWidget* window) : QObject(window), FBar(new QMenuBar(window)) {
    setObjectName(name);
    // Keeps the bar inside the window on every platform instead of handing it to a desktop-wide
    // menu bar.
    FBar->setNativeMenuBar(false);
}

TMenuItem* TMainMenu::AddMenu(const QString& name, const QString& caption) {
    auto* item = new TMenuItem(name, this);
    item->FMenu = FBar->addMenu(caption);
    item->FMenu->setObjectName(name);
    // A separator is drawn wherever it stands, also as a menu's last entry.
    item->FMenu->setSeparatorsCollapsible(false);
    item->FAction = item->FMenu->menuAction();
    item->FCaption = caption;
    return item;
}

TMenuItem* TMainMenu::AddItem(TMenuItem* menu, const QString& name, const QString& caption, TNotifyEvent onClick) {
    auto* item = new TMenuItem(name, this);
    item->FCaption = caption;
    item->OnClick = std::move(onClick);
    // A caption of exactly "-" makes a separator. It gets no triggered connection, so an OnClick
    // given with it is stored but the menu never calls it.
    if (item->IsSeparator()) {
        item->FAction = menu->FMenu->addSeparator();
    } else {
        item->FAction = menu->FMenu->addAction(caption);
        // Queued, so the menu has closed and its popup loop ended before the command runs.
        connect(item->FAction, &QAction::triggered, item, [item] { item->Click(); }, Qt::QueuedConnection);
    }
    item->FAction->setObjectName(name);
    menu->FItems.push_back(item);
    return item;
}
