#pragma once
// The names a screen reader reads for the main window's controls, in the interface language: each
// field by its label's caption, the search box by its title, the switch by what it does. Names
// change nothing on screen.

#include "LanguageCommands.h"

class TForm1;

namespace AccessibleNames {
// Names the controls from the captions the window shows now; the switch's name is the language's.
void Apply(TForm1& window, Language language);
} // namespace AccessibleNames
