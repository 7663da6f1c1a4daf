#include "SecretField.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vm::launcher {

namespace {

// Text a key press types: printable code points only, and no shortcut (Ctrl or Meta held).
bool TypesText(const QKeyEvent& event) {
    if (event.text().isEmpty() || (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    for (const char32_t c : event.text().toUcs4())
        if (!QChar::isPrint(c))
            return false;
    return true;
}

bool ContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

SecretField::SecretField(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    // Every way of putting text into a line edit other than a key press would bypass the buffer.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void SecretField::Wipe() {
    FSecret = engine::SecretBuffer();
    FCharacters = 0;
    ShowPlaceholders();
}

void SecretField::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        Append(QGuiApplication::clipboard()->text());
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        RemoveLastCharacter();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // The window's default button and its cancel key.
        event->ignore();
        return;
    default:
        break;
    }
    if (TypesText(*event))
        Append(event->text());
    // Any other key (arrows, Delete, undo, select all) has nothing to act on: the placeholders are
    // not the text.
    event->accept();
}

void SecretField::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}

void SecretField::mouseReleaseEvent(QMouseEvent* event) {
    // A middle click pastes the X selection straight into the line edit's own text.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void SecretField::Append(QString text) {
    QByteArray utf8 = text.toUtf8();
    for (const char byte : utf8)
        FSecret.Append(byte);
    for (const char byte : utf8)
        FCharacters += ContinuationByte(byte) ? 0 : 1;
    utf8.fill('\0');
    text.fill(QChar(u'\0'));
    ShowPlaceholders();
}

void SecretField::RemoveLastCharacter() {
    if (FSecret.Empty())
        return;
    while (FSecret.Size() > 1 && ContinuationByte(FSecret.Data()[FSecret.Size() - 1]))
        FSecret.PopBack();
    FSecret.PopBack();
    --FCharacters;
    ShowPlaceholders();
}

void SecretField::ShowPlaceholders() {
    setText(QString(FCharacters, QChar(u'*')));
}

} // namespace vm::launcher
