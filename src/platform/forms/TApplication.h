#pragma once
// The application object: title, the windows it owns, the message loop, and the one place where
// errors are caught and shown in the error box.

#include <QApplication>
#include <QString>
#include <exception>
#include <memory>
#include <vector>

class TForm;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();
    QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }

    TForm* MainForm() const { return FMainForm; }

    // Creates a window owned by the application; the first one created becomes the main window.
    // A window that fails while being created is discarded and the error passes on.
    template <class T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form));
    }

    // Shows the main window and runs the message loop until a quit request.
    void Run();
    // Posts the quit request.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The error box: caption = Title, the message with a full stop added when its last character
    // sorts after ".".
    void ShowException(const std::exception& error);
    static QString ErrorBoxText(const QString& message);

    bool notify(QObject* receiver, QEvent* event) override;

    // Windows owned, in creation order.
    const std::vector<std::unique_ptr<TForm>>& Forms() const { return FForms; }
    // Destroys the owned windows, last created first (the end of the program).
    void DestroyForms();

private:
    void Adopt(std::unique_ptr<TForm> form);

    QString FTitle;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    std::vector<std::unique_ptr<TForm>> FForms;
};

extern TApplication* Application;

// Runs an event's action; a failure abandons it and shows the error box. Returns false on failure.
template <class F> bool Guarded(F&& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        if (!Application)
            throw;
        Application->ShowException(error);
        return false;
    }
}
