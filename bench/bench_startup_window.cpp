// The program's start-up, timed from outside: the same start as velmoran itself (the application
// object, the window set, the main window shown), which prints the monotonic clock once the main
// window is exposed and painted with its fields, then quits. bench_startup runs it.
// Output: "shown NANOSECONDS CODE" (CLOCK_MONOTONIC; CODE is the first record's, as shown), or
// "error TEXT" when the error box would have shown.

#include "app/Startup.h"
#include "platform/data/TDBEdit.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/TApplication.h"
#include "ui/Password.h"

#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// No dialog may wait for a user here: an error ends the run with its text.
class ProbeDialogs : public Dialogs {
public:
    void ErrorBox(const QString&, const QString& text) override {
        std::printf("error %s\n", qPrintable(text));
        std::fflush(stdout);
        std::_Exit(1);
    }
    bool Confirm(const QString&, const QString&) override { return false; }
    std::optional<QString> AskPassword(const QString&, int) override { return std::nullopt; }
    TModalResult ShowModal(TForm*) override { return mrCancel; }
};

// Watches every event after it was handled: the main window's expose is handled by painting it
// there and then, the fields included.
class ProbeApplication : public TApplication {
public:
    using TApplication::TApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool result = TApplication::notify(receiver, event);
        if (FReported || !Form1)
            return result;
        if (event->type() == QEvent::Paint && receiver == Form1->DBEdit2)
            FFieldPainted = true;
        if (event->type() == QEvent::Expose && Form1->windowHandle() && receiver == Form1->windowHandle() &&
            Form1->windowHandle()->isExposed())
            FExposed = true;
        if (FExposed && FFieldPainted) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("shown %lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                        qPrintable(Form1->DBEdit1->text()));
            std::fflush(stdout);
            FReported = true;
            QTimer::singleShot(0, this, [this] { Terminate(); });
        }
        return result;
    }

private:
    bool FReported = false;
    bool FExposed = false;
    bool FFieldPainted = false;
};

} // namespace

int main(int argc, char** argv) {
    ProbeApplication application(argc, argv);
    ProbeDialogs dialogs;
    SetDialogs(&dialogs);
    return Startup::Run(application);
}
