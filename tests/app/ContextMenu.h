#pragma once
// Opens a control's context menu as a right click does and chooses one of its entries.

#include <QString>

class QWidget;

// True when the menu offered the entry (its caption without "&" and key, e.g. "Paste") and it was chosen.
bool ChooseFromContextMenu(QWidget* control, const QString& entry);
