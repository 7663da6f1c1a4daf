#pragma once
// The warning sound for a refused key; counted, so a test can tell that it sounded.

void MessageBeep();
int MessageBeepCount();
