#include "Dialogs.h"

#include "TForm.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
Dialogs* gReplacement = nullptr;

QWidget* ActiveParent() { return QApplication::activeWindow(); }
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
    QInputDialog dialog(ActiveParent());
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
