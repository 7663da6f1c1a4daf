#pragma once
// What the helper processes share: the program's application object offscreen, the table password
// answered without a dialog, every error box kept as the user would have read it, and lines to the
// driving test written so that a kill never leaves half a line.

#include "platform/forms/Dialogs.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class TTable;

// Dialogs of a helper: the password from its command line, Cancel to every question, and every
// error box recorded.
class HelperDialogs : public Dialogs {
public:
    explicit HelperDialogs(std::optional<QString> password) : FPassword(std::move(password)) {}

    void ErrorBox(const QString& caption, const QString& text) override;
    bool Confirm(const QString& caption, const QString& text) override;
    std::optional<QString> AskPassword(const QString& tableName, int attempt) override;
    TModalResult ShowModal(TForm* form) override;

    const QStringList& ErrorBoxes() const { return FErrorBoxes; }
    void ClearErrorBoxes() { FErrorBoxes.clear(); }

private:
    std::optional<QString> FPassword;
    QStringList FErrorBoxes;
};

// The password table as the main window configures it (alias Tavik, Tavik.DB, index WebSite), opened.
std::unique_ptr<TTable> OpenPasswordTable();

// One line (a newline is added) in a single write(2): a pipe delivers it whole or not at all.
void WriteLine(const std::string& line);

// Makes sure the application object comes up offscreen when the caller did not choose a platform.
void UseOffscreenPlatform();
