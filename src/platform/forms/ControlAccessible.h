#pragma once
// Tells screen readers about the program's own controls: each control says what kind of thing it is
// and what text stands for it (TControl::AccessibleRole, AccessibleText).

// Installs the accessibility factory for every TControl; the application does it once.
void InstallControlAccessibility();
