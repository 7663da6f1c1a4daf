/*
 * Sounds the application beep and counts each one in a file-wide counter.
 */
#include "Beep.h"

#include <QApplication>

namespace {
int gBeeps = 0;
}

void MessageBeep() {
    ++gBeeps;
    QApplication::beep();
}

int MessageBeepCount() { return gBeeps; }
