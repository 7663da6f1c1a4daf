// The engine's start and its aliases file: where it is looked for, what it may hold, the errors of
// an unknown alias and of a file that cannot be read, and defining an alias.

#include "EngineTestSupport.h"

#include "engine/Session.h"

#include <QTest>

using namespace vm::engine;
using namespace vm::engine::test;

class TestSession : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    std::filesystem::path ConfigFile() const {
        return std::filesystem::path(FDir.path().toStdString()) / "aliases.conf";
    }
    void WriteConfig(const QByteArray& text) const { WriteFileBytes(ConfigFile(), text); }

private slots:
    void cleanup() { std::filesystem::remove_all(ConfigFile()); }

    void unknownAliasSaysHowToCreateIt() {
        const Session session = Session::Start(ConfigFile()); // no file: no aliases
        QVERIFY(!session.HasAlias("Tavik"));
        const auto error = ErrorOf([&] { session.AliasPath("Tavik"); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::UnknownAlias);
        QCOMPARE(QString(error->what()),
                 QString("Unknown database alias: Tavik. Create it with 'velmoran-db init'."));
        const auto other = ErrorOf([&] { session.TablePath("Other", "Tavik.DB"); });
        QVERIFY(other);
        QCOMPARE(QString(other->what()),
                 QString("Unknown database alias: Other. Create it with 'velmoran-db init'."));
    }

    void readsAliases() {
        WriteConfig("# Velmoran's aliases\n"
                    "\n"
                    "  [Tavik]  \n"
                    "; the table folder\n"
                    "  path =  /data/tables  \n"
                    "colour = blue\n"
                    "[Quoted]\n"
                    "PATH=\"/with spaces/x\"\n"
                    "[Relative]\n"
                    "path = tables\n");
        const Session session = Session::Start(ConfigFile());
        QCOMPARE(Q(session.AliasPath("Tavik").string()), QString("/data/tables"));
        QCOMPARE(Q(session.AliasPath("tavik").string()), QString("/data/tables")); // names ignore case
        QCOMPARE(Q(session.TablePath("Tavik", "Tavik.DB").string()), QString("/data/tables/Tavik.DB"));
        QCOMPARE(Q(session.AliasPath("Quoted").string()), QString("/with spaces/x"));
        QCOMPARE(Q(session.AliasPath("Relative").string()), FDir.path() + "/tables");
    }

    void malformedFileIsAnEngineStartError_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("where");
        QTest::newRow("setting before any section")
            << QByteArray("path = /x\n[Tavik]\npath = /y\n") << "line 1";
        QTest::newRow("line without '='") << QByteArray("[Tavik]\npath /x\n") << "line 2";
        QTest::newRow("empty alias name") << QByteArray("# c\n[ ]\npath = /x\n") << "line 2";
        QTest::newRow("alias without path")
            << QByteArray("[Tavik]\n# none\n[Other]\npath = /x\n") << "line 1";
        QTest::newRow("empty path") << QByteArray("[Tavik]\npath =\n") << "line 2";
        QTest::newRow("unclosed section") << QByteArray("[Tavik\npath = /x\n") << "line 1";
    }
    void malformedFileIsAnEngineStartError() {
        QFETCH(QByteArray, text);
        QFETCH(QString, where);
        WriteConfig(text);
        const auto error = ErrorOf([&] { Session::Start(ConfigFile()); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::EngineStart);
        QCOMPARE(QString::asprintf("%04X", error->NativeCode()), QString("2109"));
        QVERIFY2(QString(error->what()).contains(Q(ConfigFile().string())), error->what());
        QVERIFY2(QString(error->what()).contains(where), error->what());
    }

    void unreadableFileIsAnEngineStartError() {
        std::filesystem::create_directory(ConfigFile());
        const auto error = ErrorOf([&] { Session::Start(ConfigFile()); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::EngineStart);
        QVERIFY2(QString(error->what()).contains(Q(ConfigFile().string())), error->what());
    }

    void defineAliasCreatesTheFileAndFolder() {
        const std::filesystem::path nested =
            std::filesystem::path(FDir.path().toStdString()) / "a" / "b" / "aliases.conf";
        Session session = Session::Start(nested);
        session.DefineAlias("Tavik", "/data/velmoran");
        QCOMPARE(Q(session.AliasPath("Tavik").string()), QString("/data/velmoran"));
        QCOMPARE(Q(Session::Start(nested).AliasPath("Tavik").string()), QString("/data/velmoran"));
    }

    void defineAliasKeepsTheRestOfTheFile() {
        WriteConfig(
            "# mine\n[Other]\npath = /other\n\n[tavik]\n; old one\npath = /old\n[Last]\npath = /last\n");
        Session session = Session::Start(ConfigFile());
        session.DefineAlias("Tavik", "/new");
        QCOMPARE(
            ReadFileBytes(ConfigFile()),
            QByteArray(
                "# mine\n[Other]\npath = /other\n\n[tavik]\n; old one\npath = /new\n[Last]\npath = /last\n"));
        session.DefineAlias("Fresh", "/fresh");
        const Session reread = Session::Start(ConfigFile());
        QCOMPARE(Q(reread.AliasPath("Tavik").string()), QString("/new"));
        QCOMPARE(Q(reread.AliasPath("Other").string()), QString("/other"));
        QCOMPARE(Q(reread.AliasPath("Fresh").string()), QString("/fresh"));
        // The rewrite went through a temporary file that is gone.
        QStringList files;
        for (const auto& entry : std::filesystem::directory_iterator(FDir.path().toStdString()))
            if (entry.is_regular_file())
                files << Q(entry.path().filename().string());
        QCOMPARE(files, QStringList({"aliases.conf"}));
    }

    void defaultLocationsFollowXdg() {
        const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME"),
                         data = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", "/home/someone");
        qputenv("XDG_CONFIG_HOME", "/xdg/config");
        qputenv("XDG_DATA_HOME", "/xdg/data");
        QCOMPARE(Q(Session::DefaultConfigFile().string()), QString("/xdg/config/velmoran/aliases.conf"));
        QCOMPARE(Q(Session::DefaultDataDir().string()), QString("/xdg/data/velmoran"));
        qputenv("XDG_CONFIG_HOME", "");
        qputenv("XDG_DATA_HOME", "relative/is/ignored");
        QCOMPARE(Q(Session::DefaultConfigFile().string()),
                 QString("/home/someone/.config/velmoran/aliases.conf"));
        QCOMPARE(Q(Session::DefaultDataDir().string()), QString("/home/someone/.local/share/velmoran"));
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
        qputenv("XDG_DATA_HOME", data);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
