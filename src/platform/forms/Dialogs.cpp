#include "Dialogs.h"

#include "TForm.h"
#include "WindowRestore.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
Dialogs* gReplacement = nullptr;

QWidget* ActiveParent() { return QApplication::activeWindow(); }

// The table password's dialog: a dialog frame without minimise, brought back if minimised anyway,
// since nothing else of the program is on screen or takes input meanwhile.
class PasswordDialog : public QInputDialog {
public:
    explicit PasswordDialog(QWidget* parent)
        : QInputDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint) {}

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
            RestoreWindow(this);
        QInputDialog::changeEvent(event);
    }
};
} // namespace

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
    PasswordDialog dialog(ActiveParent());
    dialog.setWindowTitle(QStringLiteral("Enter password"));
    dialog.setLabelText(attempt > 1 ? QStringLiteral("Wrong password for %1. Try again:").arg(tableName)
                                    : QStringLiteral("Password for table %1:").arg(tableName));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

TModalResult ScreenDialogs::ShowModal(TForm* form) { return form->RunModalLoop(); }
