#pragma once
// Puts a secret on the clipboard for a short while only: marked so that clipboard managers keep no
// history of it, and taken off again after a delay unless something else was copied meanwhile.

#include <QString>
#include <chrono>

namespace SecretClipboard {

// How long a copied secret stays on the clipboard.
inline constexpr std::chrono::milliseconds kClearDelay{10000};

// Copies the text to the clipboard as a secret and starts its delay.
void Copy(const QString& text);
// Takes a secret that is still on the clipboard off it at once (the program is ending).
void ClearNow();

// Test hook, not a setting: the delay for copies made from now on; a test that waits for the
// clearing shortens it instead of sleeping through kClearDelay. A zero or negative value restores
// kClearDelay.
void SetClearDelayForTesting(std::chrono::milliseconds delay);

} // namespace SecretClipboard
