#pragma once
// Brings a window that the desktop minimised anyway back on screen, for windows that offer no
// minimise: the modal ones, which would otherwise leave the program taking no input.

class QWidget;

// Call when the window has been minimised; it is restored and activated once the state change is over.
void RestoreWindow(QWidget* window);
