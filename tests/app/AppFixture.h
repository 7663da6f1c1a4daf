#pragma once
// What the window tests share: a private configuration and data folder with the alias defined, a
// password table filled with given records, dialogs answered from a script, and the window set.

#include "app/Startup.h"
#include "engine/Record.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/data/EngineSession.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/TApplication.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

struct ErrorBoxShown {
    QString Caption;
    QString Text;
};

// Dialogs answered from queues; every error box is recorded.
class ScriptedDialogs : public Dialogs {
public:
    std::vector<ErrorBoxShown> ErrorBoxes;
    std::deque<bool> ConfirmAnswers;
    QStringList Questions;
    std::deque<QString> Passwords; // a null string cancels the dialog
    std::vector<int> PasswordAttempts;
    std::vector<TForm*> ModalWindows;

    void ErrorBox(const QString& caption, const QString& text) override { ErrorBoxes.push_back({caption, text}); }
    bool Confirm(const QString& caption, const QString& text) override {
        Questions.push_back(caption + QLatin1Char('|') + text);
        if (ConfirmAnswers.empty())
            return false;
        const bool answer = ConfirmAnswers.front();
        ConfirmAnswers.pop_front();
        return answer;
    }
    std::optional<QString> AskPassword(const QString&, int attempt) override {
        PasswordAttempts.push_back(attempt);
        if (Passwords.empty())
            return std::nullopt;
        const QString answer = Passwords.front();
        Passwords.pop_front();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }
    TModalResult ShowModal(TForm* form) override {
        ModalWindows.push_back(form);
        return mrOk;
    }
    QString LastError() const { return ErrorBoxes.empty() ? QString() : ErrorBoxes.back().Text; }
};

vm::engine::Record MakeRecord(std::int32_t code, std::optional<std::string> site, std::optional<std::string> user = {},
                              std::optional<std::string> password = {}, std::optional<std::string> memo = {});

class AppFixture {
public:
    AppFixture();
    // Works in an existing folder, which it neither creates nor removes.
    explicit AppFixture(const QString& baseDir);
    ~AppFixture();

    // Defines the alias "Tavik" on the data folder.
    void DefineAlias();
    // Creates Tavik.DB with these records (no password unless one is given), a classic table unless
    // `textSize` says how many characters its text fields hold.
    void CreateTable(const std::vector<vm::engine::Record>& records, const std::optional<std::string>& password = {},
                     int textSize = vm::engine::kClassicTextFieldSize);
    std::filesystem::path TablePath() const;
    // The folder holding the test's configuration and data.
    QString BaseDir() const { return FBase; }
    std::filesystem::path DataDir() const;
    std::filesystem::path ConfigFile() const;
    // Every record in website order, read by a separate engine connection.
    std::vector<vm::engine::Record> StoredRecords(const std::optional<std::string>& password = {}) const;

    // Runs start-up; true when the window set was created.
    bool Start();
    void Stop();

    ScriptedDialogs Dialogs;

private:
    void Setup();

    QTemporaryDir FDir;
    QString FBase;
    QByteArray FOldConfig;
    QByteArray FOldData;
};

// A test main on the program's own application object, offscreen.
#define VELMORAN_APP_TEST_MAIN(TestClass)                                                                          \
    int main(int argc, char** argv) {                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        TApplication app(argc, argv);                                                                              \
        TestClass test;                                                                                            \
        return QTest::qExec(&test, argc, argv);                                                                    \
    }
