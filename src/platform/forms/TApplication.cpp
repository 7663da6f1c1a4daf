#include "TApplication.h"

#include "ControlAccessible.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "HintController.h"
#include "SecretClipboard.h"
#include "TForm.h"

#include <QTimer>
#include <QWindow>

TApplication* Application = nullptr;

static void LoadResources() { Q_INIT_RESOURCE(velmoran); }

namespace {
// The answered password dialog keeps its hourglass on screen until the main window is there.
// Dismissed as soon as the main window is asked to show, the pointer would show the desktop's
// arrow while the window manager maps and frames it; so it goes a moment after the main window is
// first exposed (the main window cannot be activated while the modal dialog is up, so activation
// is no signal), and, should no exposure ever come, after a few seconds at most.
class DismissPasswordDialogWhenShown : public QObject {
public:
    explicit DismissPasswordDialogWhenShown(QWindow* window) : QObject(window) {
        window->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { Dismiss(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !FExposed) {
            FExposed = true;
            QTimer::singleShot(kAfterExposeMs, this, [this] { Dismiss(); });
        }
        return false;
    }

private:
    static constexpr int kAfterExposeMs = 250;
    static constexpr int kLongestWaitMs = 3000;

    void Dismiss() {
        DismissPasswordDialog();
        deleteLater();
    }

    bool FExposed = false;
};
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The pictures are compiled into a static library: register them before any window loads.
    LoadResources();
    InstallControlAccessibility();
    Application = this;
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
    // A copied password must not outlive the program in the clipboard, nor be handed to a
    // clipboard manager as the program ends.
    SecretClipboard::ClearNow();
    DismissPasswordDialog();
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {
    FTerminated = false;
    HintController::Install(this);
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    if (!FMainForm)
        FMainForm = form.get();
    FForms.push_back(std::move(form));
}

void TApplication::Run() {
    if (!FMainForm)
        return;
    FMainForm->show();
    FMainForm->activateWindow();
    if (QWindow* window = FMainForm->windowHandle(); window && !window->isExposed())
        new DismissPasswordDialogWhenShown(window);
    else
        DismissPasswordDialog();
    if (!FTerminated)
        exec();
}

void TApplication::Terminate() {
    FTerminated = true;
    quit();
}

void TApplication::DestroyForms() {
    while (!FForms.empty())
        FForms.pop_back();
    FMainForm = nullptr;
}

QString TApplication::ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& error) {
    QString message;
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        message = own->Message();
    else
        message = QString::fromUtf8(error.what());
    CurrentDialogs().ErrorBox(FTitle, ErrorBoxText(message));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Event handlers raise their failures; this is where they end: the action is abandoned and the
    // user sees the message.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return false;
}
