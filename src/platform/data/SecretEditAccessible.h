#pragma once
// What assistive technologies see of a text box that holds a secret: a password text with its
// name, and nothing of its text. A screen reader says "password"; no other program of the user
// can read the text through the accessibility bus, set it, or hear it in a change notice.

class QWidget;

namespace SecretEditAccessible {

// From now on `box` is presented as a secret, also where it was presented before as plain text.
void Present(QWidget* box);

} // namespace SecretEditAccessible
