#pragma once
// What the three help windows share: a sizeable window at its designed place holding one text box
// with a blue shadow, drawn in plain mode.

#include "platform/forms/TForm.h"

#include <QStringList>

class THintBox;

struct HelpWindowDescription {
    QString Name;
    QString Caption;
    int Left, Top, Width, Height;
    int BoxHeight;
    QStringList Lines;
};

// Builds the window's contents from its description and returns its box.
THintBox* LoadHelpWindow(TForm& form, const HelpWindowDescription& description);
