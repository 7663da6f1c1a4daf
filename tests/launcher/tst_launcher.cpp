// velmoran-launch: the first-use window that creates the table from two typed passwords, the
// choice between that window and starting the program at once, and the executable replacing itself
// with the program it finds.

#include "launcher/FirstUseWindow.h"
#include "launcher/Launcher.h"

#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/Table.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace vm;

namespace {

// True when the table opens with `password`; the prompt gives up after one wrong answer.
bool OpensWith(const std::filesystem::path& file, const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    try {
        engine::Table::Open(file, [&](int attempt) -> std::optional<engine::SecretBuffer> {
            if (attempt > 1)
                return std::nullopt;
            return engine::SecretBuffer(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        });
        return true;
    } catch (const engine::EngineError&) {
        return false;
    }
}

bool AnyWindowVisible() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return true;
    return false;
}

// Types `text` into the field, a key press for each character as a keyboard layout or a compose
// key delivers it, then presses Backspace `erased` times.
void Type(launcher::SecretField* field, const QString& text, int erased = 0) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    for (int i = 0; i < erased; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FHome;
    std::vector<std::string> FStarted;
    std::vector<engine::SecretBuffer> FKeys; // handed to each start

    QString Path(const QString& name) const { return FHome->filePath(name); }
    std::filesystem::path DataDir() const { return Path("data/velmoran").toStdString(); }
    std::filesystem::path TableFile() const { return DataDir() / "Tavik.DB"; }
    std::filesystem::path LauncherFolder() const { return Path("bin").toStdString(); }

    launcher::StartProgram Recorder() {
        return [this](const std::string& program, engine::SecretBuffer tableKey) {
            FStarted.push_back(program);
            FKeys.push_back(std::move(tableKey));
        };
    }

    // A stand-in program beside the launcher.
    void PutProgramBeside(bool executable) {
        QFile program(Path("bin/velmoran"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            mode |= QFile::ExeOwner;
        QVERIFY(program.setPermissions(mode));
    }

private slots:
    void init() {
        FHome = std::make_unique<QTemporaryDir>();
        QVERIFY(FHome->isValid());
        QVERIFY(QDir(FHome->path()).mkpath("bin"));
        qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
        FStarted.clear();
        FKeys.clear();
    }
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->close();
        FHome.reset();
    }

    void firstUseWindow_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("erased"); // Backspaces pressed after the first password
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("refusal"); // empty: the table is created
        QTest::addColumn<QString>("password"); // what the created table opens with

        QTest::newRow("nothing typed") << "" << 0 << "" << "Type a password" << "";
        QTest::newRow("only the repetition") << "" << 0 << "lantern-42" << "Type a password" << "";
        QTest::newRow("erased past its start") << "ab" << 5 << "" << "Type a password" << "";
        QTest::newRow("different") << "lantern-42" << 0 << "lantern-43" << "differ" << "";
        QTest::newRow("repetition missing") << "lantern-42" << 0 << "" << "differ" << "";
        QTest::newRow("one a prefix of the other") << "lantern-42" << 0 << "lantern-4" << "differ" << "";
        QTest::newRow("the same twice") << "lantern-42" << 0 << "lantern-42" << "" << "lantern-42";
        QTest::newRow("a typo mended") << "lantern-4x" << 1 << "lantern-4" << "" << "lantern-4";
        QTest::newRow("accents and the euro sign") << "grüße €5" << 0 << "grüße €5" << "" << "grüße €5";
        QTest::newRow("Backspace erases a whole character") << "grüße€" << 1 << "grüße" << "" << "grüße";
    }
    void firstUseWindow() {
        QFETCH(QString, first);
        QFETCH(int, erased);
        QFETCH(QString, second);
        QFETCH(QString, refusal);
        QFETCH(QString, password);

        engine::Session session = engine::Session::Start();
        launcher::FirstUseWindow window(session, DataDir(), engine::KdfCost::Cheapest());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Type(window.NewPassword, first, erased);
        Type(window.RepeatedPassword, second);

        // The line edits show one placeholder per character and hold nothing that was typed.
        QCOMPARE(window.NewPassword->text().size(), std::max<qsizetype>(0, first.size() - erased));
        QCOMPARE(window.RepeatedPassword->text().size(), second.size());
        for (const QChar c : first + second) {
            QVERIFY2(!window.NewPassword->text().contains(c), qPrintable(window.NewPassword->text()));
            QVERIFY2(!window.RepeatedPassword->text().contains(c), qPrintable(window.RepeatedPassword->text()));
        }

        QTest::keyClick(window.RepeatedPassword, Qt::Key_Return);

        QVERIFY(window.NewPassword->Secret().Empty());
        QVERIFY(window.RepeatedPassword->Secret().Empty());
        QVERIFY(window.RepeatedPassword->text().isEmpty());
        if (!refusal.isEmpty()) {
            QVERIFY2(window.Message->text().contains(refusal), qPrintable(window.Message->text()));
            QVERIFY(window.isVisible());
            QVERIFY(!std::filesystem::exists(TableFile()));
            QVERIFY(!engine::Session::Start().HasAlias("Tavik"));
            return;
        }
        QVERIFY2(!window.isVisible(), qPrintable(window.Message->text()));
        QCOMPARE(window.result(), int(QDialog::Accepted));
        const engine::Session after = engine::Session::Start();
        QVERIFY(after.HasAlias("Tavik"));
        QCOMPARE(after.AliasPath("Tavik"), DataDir());
        QVERIFY(OpensWith(TableFile(), password));
        QVERIFY(!OpensWith(TableFile(), password + "x"));
    }

    void windowSaysWhatCannotBeUndone() {
        engine::Session session = engine::Session::Start();
        launcher::FirstUseWindow window(session, DataDir(), engine::KdfCost::Cheapest());
        const QString text = window.Explanation->text();
        QVERIFY2(text.contains("Nobody can recover a forgotten password"), qPrintable(text));
        QVERIFY2(text.contains("velmoran-db backup FILE"), qPrintable(text));
        QVERIFY2(text.contains(QString::fromStdString(DataDir().string())), qPrintable(text));
    }

    void existingTableIsNeverReplaced() {
        std::filesystem::create_directories(DataDir());
        engine::Table::Create(TableFile(), "old password", engine::KdfCost::Cheapest());
        engine::Session session = engine::Session::Start();
        launcher::FirstUseWindow window(session, DataDir(), engine::KdfCost::Cheapest());
        window.show();
        Type(window.NewPassword, "lantern-42");
        Type(window.RepeatedPassword, "lantern-42");
        QTest::mouseClick(window.CreateButton, Qt::LeftButton);
        QVERIFY2(window.Message->text().contains("already exists"), qPrintable(window.Message->text()));
        QVERIFY(window.isVisible());
        QVERIFY(OpensWith(TableFile(), "old password"));
        QVERIFY(!engine::Session::Start().HasAlias("Tavik"));
    }

    void startsTheProgramOrTheWindow_data() {
        QTest::addColumn<bool>("aliasDefined");
        QTest::addColumn<bool>("tableInDataFolder");
        QTest::addColumn<QString>("beside"); // the program beside the launcher: none, executable, plain file
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("started"); // "beside", "velmoran" (from PATH) or "" (nothing yet)

        QTest::newRow("alias, program beside") << true << false << "executable" << false << "beside";
        QTest::newRow("alias, nothing beside") << true << false << "none" << false << "velmoran";
        QTest::newRow("alias, a plain file beside") << true << false << "plain file" << false << "velmoran";
        QTest::newRow("a table without its alias") << false << true << "executable" << false << "beside";
        QTest::newRow("nothing yet") << false << false << "executable" << true << "";
    }
    void startsTheProgramOrTheWindow() {
        QFETCH(bool, aliasDefined);
        QFETCH(bool, tableInDataFolder);
        QFETCH(QString, beside);
        QFETCH(bool, window);
        QFETCH(QString, started);

        if (aliasDefined) {
            // The launcher does not look for the table: the program reports a missing one.
            engine::Session::Start().DefineAlias("Tavik", Path("elsewhere").toStdString());
        }
        if (tableInDataFolder) {
            std::filesystem::create_directories(DataDir());
            engine::Table::Create(TableFile(), "old password", engine::KdfCost::Cheapest());
        }
        if (beside != "none")
            PutProgramBeside(beside == "executable");

        engine::Session session = engine::Session::Start();
        launcher::Launcher launcher(session, LauncherFolder(), Recorder(), engine::KdfCost::Cheapest());
        const auto shown = launcher.Run();

        QCOMPARE(shown != nullptr, window);
        QCOMPARE(AnyWindowVisible(), window);
        if (started.isEmpty()) {
            QVERIFY(FStarted.empty());
        } else {
            const std::string expected =
                started == "beside" ? (LauncherFolder() / "velmoran").string() : started.toStdString();
            QCOMPARE(FStarted, std::vector<std::string>{expected});
            QVERIFY(FKeys.front().Empty()); // a table it did not create: the program asks
        }
        if (tableInDataFolder) {
            const engine::Session after = engine::Session::Start();
            QVERIFY(after.HasAlias("Tavik"));
            QCOMPARE(after.AliasPath("Tavik"), DataDir());
            QVERIFY(OpensWith(TableFile(), "old password"));
        }
    }

    void windowStartsTheProgramOnceTheTableExists_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("started");
        QTest::newRow("created") << "lantern-42" << false << true;
        QTest::newRow("refused") << "lantern-43" << false << false;
        QTest::newRow("cancelled") << "lantern-42" << true << false;
    }
    void windowStartsTheProgramOnceTheTableExists() {
        QFETCH(QString, second);
        QFETCH(bool, cancel);
        QFETCH(bool, started);
        PutProgramBeside(true);
        engine::Session session = engine::Session::Start();
        launcher::Launcher launcher(session, LauncherFolder(), Recorder(), engine::KdfCost::Cheapest());
        const auto window = launcher.Run();
        QVERIFY(window);
        QVERIFY(FStarted.empty());
        Type(window->NewPassword, "lantern-42");
        Type(window->RepeatedPassword, second);
        QTest::mouseClick(cancel ? window->CancelButton : window->CreateButton, Qt::LeftButton);

        QCOMPARE(FStarted.size(), std::size_t(started ? 1 : 0));
        if (started) {
            QCOMPARE(FStarted.front(), (LauncherFolder() / "velmoran").string());
            // The program gets the new table's key, which opens it without the password.
            QVERIFY(!FKeys.front().Empty());
            QCOMPARE(FKeys.front().View().find("lantern-42"), std::string_view::npos);
            QCOMPARE(engine::Table::OpenWithKey(TableFile(), FKeys.front())->RecordCount(), 0);
        }
        QCOMPARE(std::filesystem::exists(TableFile()), started);
        QCOMPARE(engine::Session::Start().HasAlias("Tavik"), started);
        QCOMPARE(window->isVisible(), !started && !cancel);
    }

    // The executable itself, copied beside a stand-in program that notes how it was started.
    void executableReplacesItselfWithTheProgram() {
        const QString built = qEnvironmentVariable("VELMORAN_LAUNCHER");
        QVERIFY2(QFile::exists(built), qPrintable(built));
        QVERIFY(QFile::copy(built, Path("bin/velmoran-launch")));
        QVERIFY(QFile::setPermissions(Path("bin/velmoran-launch"), QFile::ReadOwner | QFile::ExeOwner));
        QFile program(Path("bin/velmoran"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\necho \"$0 $# $PPID\" > \"$STARTED\"\n");
        program.close();
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        engine::Session::Start().DefineAlias("Tavik", DataDir());

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("STARTED", Path("started"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(Path("bin/velmoran-launch"), {});
        QVERIFY(process.waitForStarted());
        const qint64 parent = QCoreApplication::applicationPid();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);

        QFile started(Path("started"));
        QVERIFY2(started.open(QIODevice::ReadOnly), process.readAllStandardError().constData());
        // Replaced, not a child: the program's parent is this test, as the launcher's was.
        QCOMPARE(QString::fromLocal8Bit(started.readAll()).trimmed(),
                 QString("%1 0 %2").arg(Path("bin/velmoran")).arg(parent));
        QVERIFY(!AnyWindowVisible());
    }
};

QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
