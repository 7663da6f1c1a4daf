#pragma once
// The window that creates the password table on first use from the desktop menu: the new password
// typed twice, what a forgotten password and a lost disk mean, then the table and its alias.

#include "SecretField.h"

#include "engine/Session.h"
#include "engine/Table.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace vm::launcher {

class FirstUseWindow : public QDialog {
    Q_OBJECT

public:
    // The table goes into `dataDir`, its key derived at `cost`; `session` receives the alias.
    FirstUseWindow(engine::Session& session, std::filesystem::path dataDir, engine::KdfCost cost,
                   QWidget* parent = nullptr);

    SecretField* NewPassword;
    SecretField* RepeatedPassword;
    QLabel* Explanation;
    QLabel* Message;
    QPushButton* CreateButton;
    QPushButton* CancelButton;

    // The key of the table the window created (once it was accepted), taken only once.
    engine::SecretBuffer TakeTableKey() { return std::move(FTableKey); }

private:
    // Accepts the window once the table exists; otherwise says why in Message.
    void CreateTable();
    void Refuse(const QString& why);

    engine::Session& FSession;
    std::filesystem::path FDataDir;
    engine::KdfCost FCost;
    engine::SecretBuffer FTableKey;
};

} // namespace vm::launcher
