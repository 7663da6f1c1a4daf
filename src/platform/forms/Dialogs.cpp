#include "Dialogs.h"

#include "TForm.h"
#include "WindowRestore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {
Dialogs* gReplacement = nullptr;

QWidget* ActiveParent() { return QApplication::activeWindow(); }

// A dialog frame that offers no minimise: while a dialog asks, nothing else of the program takes
// input, and at start-up nothing else of it is on screen, so a minimised dialog would leave the
// program seemingly gone.
constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The error box and the confirmation: a dialog frame, brought back if minimised anyway (a window
// manager's menu or key still can), and the window it belongs to with it.
class MessageBox : public QMessageBox {
public:
    MessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons)
        : QMessageBox(icon, caption, text, buttons, ActiveParent(), kDialogFrame) {
        setWindowModality(Qt::ApplicationModal);
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
            RestoreWindow(this);
        QMessageBox::changeEvent(event);
    }
};

// The table password's dialog: a dialog frame without minimise, brought back if minimised anyway,
// since nothing else of the program is on screen or takes input meanwhile. OK ends the question
// but leaves the dialog on screen: the key is derived next, and until the main window appears the
// dialog is the one window of the program where the hourglass can show.
class PasswordDialog : public QInputDialog {
public:
    explicit PasswordDialog(QWidget* parent) : QInputDialog(parent, kDialogFrame) {}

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

// The window manager writes a title in its own, usually bold, font between the window's icon and up
// to three buttons, and cuts what does not fit: the dialog is made wide enough for its whole title.
int WidthForWholeTitle(const QWidget& dialog) {
    QFont font = dialog.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The icon and three buttons, each with its gap, and the label's own margins.
    const int button = metrics.height() + 6;
    return metrics.horizontalAdvance(dialog.windowTitle()) + 6 * button + 16;
}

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
    MessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

bool ScreenDialogs::Confirm(const QString& caption, const QString& text) {
    MessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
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
    // The dialog's layout sets its size from its contents, so the width goes to the text box.
    if (auto* box = dialog->findChild<QLineEdit*>()) {
        const QMargins margins = dialog->layout() ? dialog->layout()->contentsMargins() : QMargins();
        box->setMinimumWidth(WidthForWholeTitle(*dialog) - margins.left() - margins.right());
    }
    if (!dialog->Ask())
        return std::nullopt;
    QString password = dialog->textValue();
    // Typed text does not stay in the widget that lingers on screen.
    dialog->setTextValue(QString());
    gAnswered = std::move(dialog);
    return password;
}

TModalResult ScreenDialogs::ShowModal(TForm* form) { return form->RunModalLoop(); }
