#pragma once
// A password box whose typed text lives only in locked memory: the line edit underneath holds one
// placeholder per typed character, so Qt's own text, undo history and accessibility never see it.

#include "engine/SecretBuffer.h"

#include <QLineEdit>


namespace vm::launcher {

class SecretField : public QLineEdit {
    Q_OBJECT

public:
    explicit SecretField(QWidget* parent = nullptr);

    // The typed text in UTF-8.
    const engine::SecretBuffer& Secret() const { return FSecret; }
    // Forgets the typed text, wiping it.
    void Wipe();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Append(QString text);
    void RemoveLastCharacter();
    void ShowPlaceholders();

    engine::SecretBuffer FSecret;
    int FCharacters = 0;
};

} // namespace vm::launcher
