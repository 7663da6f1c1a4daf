#pragma once
// Puts a secret on the clipboard, or on the X selection that a middle-button click pastes, for a
// short while only: marked so that clipboard managers keep no history of it, and taken off again
// after a delay unless something else was copied or selected meanwhile.

#include <QClipboard>
#include <QString>
#include <chrono>

namespace SecretClipboard {

// How long a copied secret stays on the clipboard.
inline constexpr std::chrono::milliseconds kClearDelay{10000};

// Copies the text to the clipboard (or the selection) as a secret and starts its delay.
void Copy(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard);
// Marks the text of the selection as a secret when this program has just put `text` there
// unmarked (a text box publishes what is selected in it), and starts its delay.
void ProtectSelection(const QString& text);
// Takes a secret that is still on the clipboard or the selection off it at once (the program is
// ending).
void ClearNow();

// Test hook, not a setting: the delay for copies made from now on; a test that waits for the
// clearing shortens it instead of sleeping through kClearDelay. A zero or negative value restores
// kClearDelay.
void SetClearDelayForTesting(std::chrono::milliseconds delay);

} // namespace SecretClipboard
