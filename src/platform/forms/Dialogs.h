#pragma once
// Every modal dialog of the program goes through this one interface, so tests can answer dialogs
// directly instead of racing timers against nested event loops.

#include <QString>
#include <memory>
#include <optional>

class TForm;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The error box: caption, stop icon, one OK button.
    virtual void ErrorBox(const QString& caption, const QString& text) = 0;
    // "OK"/"Cancel" question with the question icon; OK is the default, Escape and closing mean Cancel.
    virtual bool Confirm(const QString& caption, const QString& text) = 0;
    // The table password; std::nullopt when the user cancels.
    virtual std::optional<QString> AskPassword(const QString& tableName, int attempt) = 0;
    // Shows a window modally and returns how it was closed.
    virtual TModalResult ShowModal(TForm* form) = 0;
};

// The dialogs in force; the real ones unless a test installed its own.
Dialogs& CurrentDialogs();
// Installs replacement dialogs (nullptr restores the real ones); returns the previous replacement.
Dialogs* SetDialogs(Dialogs* dialogs);
// Takes an answered password dialog off the screen: it stays, greyed with the hourglass, while the
// key is derived, until the main window appears or an error box takes its place.
void DismissPasswordDialog();

// The real, on-screen dialogs.
class ScreenDialogs : public Dialogs {
public:
    void ErrorBox(const QString& caption, const QString& text) override;
    bool Confirm(const QString& caption, const QString& text) override;
    std::optional<QString> AskPassword(const QString& tableName, int attempt) override;
    TModalResult ShowModal(TForm* form) override;
};
