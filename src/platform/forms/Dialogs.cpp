#include "Dialogs.h"

#include "TForm.h"
#include "WindowRestore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {
Dialogs* gReplacement = nullptr;

QWidget* ActiveParent() { return QApplication::activeWindow(); }

// The table password's dialog: a dialog frame without minimise, brought back if minimised anyway,
// since nothing else of the program is on screen or takes input meanwhile. OK ends the question
// but leaves the dialog on screen: the key is derived next, and until the main window appears the
// dialog is the one window of the program where the hourglass can show.
class PasswordDialog : public QInputDialog {
public:
    explicit PasswordDialog(QWidget* parent)
        : QInputDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint) {}

    // Shows the dialog until OK or Cancel; OK leaves it on screen, greyed, with the hourglass.
    bool Ask() {
        QEventLoop loop;
        FLoop = &loop;
        setWindowModality(Qt::ApplicationModal);
        show();
        loop.exec(QEventLoop::DialogExec);
        FLoop = nullptr;
        if (result() != QDialog::Accepted)
            return false;
        setEnabled(false);
        setCursor(Qt::WaitCursor);
        // Drawn greyed and the pointer changed now: the derivation that follows takes the thread.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    }

    void done(int result) override {
        if (result == QDialog::Accepted && FLoop) {
            setResult(result);
            FLoop->quit();
            return;
        }
        QInputDialog::done(result);
        if (FLoop)
            FLoop->quit();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
            RestoreWindow(this);
        QInputDialog::changeEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // Answered and waiting for the main window: nothing is left to cancel.
        if (!FLoop) {
            event->ignore();
            return;
        }
        QInputDialog::closeEvent(event);
    }

private:
    QEventLoop* FLoop = nullptr;
};

// The answered password dialog, on screen until the work it started is over.
std::unique_ptr<PasswordDialog> gAnswered;
} // namespace

void DismissPasswordDialog() { gAnswered.reset(); }

Dialogs& CurrentDialogs() {
    static ScreenDialogs screen;
    return gReplacement ? *gReplacement : screen;
}

Dialogs* SetDialogs(Dialogs* dialogs) {
    Dialogs* previous = gReplacement;
    gReplacement = dialogs;
    return previous;
}

void ScreenDialogs::ErrorBox(const QString& caption, const QString& text) {
    DismissPasswordDialog();
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, ActiveParent());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool ScreenDialogs::Confirm(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, ActiveParent());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> ScreenDialogs::AskPassword(const QString& tableName, int attempt) {
    DismissPasswordDialog();
    auto dialog = std::make_unique<PasswordDialog>(ActiveParent());
    dialog->setWindowTitle(QStringLiteral("Enter password"));
    dialog->setLabelText(attempt > 1 ? QStringLiteral("Wrong password for %1. Try again:").arg(tableName)
                                     : QStringLiteral("Password for table %1:").arg(tableName));
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setInputMode(QInputDialog::TextInput);
    if (!dialog->Ask())
        return std::nullopt;
    QString password = dialog->textValue();
    // Typed text does not stay in the widget that lingers on screen.
    dialog->setTextValue(QString());
    gAnswered = std::move(dialog);
    return password;
}

TModalResult ScreenDialogs::ShowModal(TForm* form) { return form->RunModalLoop(); }
