// velmoran-db shell: the table's password once, then commands one per line with the outputs they
// have on their own, from a pipe and on a terminal; the words of a line as a shell splits them.

#include "ToolHome.h"
#include "ToolTerminal.h"

#include "engine/EngineTestSupport.h"
#include "tools/CommandTable.h"
#include "tools/ShellWords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

const std::string kTablePassword = "Shell-Pass-Qx81";

// The one password every seeded table is made with; each run below feeds it as the first line of
// standard input, since the tool asks for it before anything else.
QByteArray Line(const std::string& text) {
    // Appends the newline that ends a line of input, so Line("abc") gives the four bytes "abc\n".
    return QByteArray::fromStdString(text + "\n");
}

// Codes 1, 2 and 7 are present and 56 is absent, which is what makes "rm 56" fail below. The third
// record has no memo (std::nullopt), and the names mix case and non-ASCII letters.
std::vector<Record> Seeded() {
    return {MakeRecord(1, "Example.org", "Ann", "pw-ann", "first memo"),
            MakeRecord(2, "mail.example", "bob", "pw-bob", "Shared with CÉLINE"),
            MakeRecord(7, "my bank", "Zoë", "pw-zoe", std::nullopt)};
}

// Returns null when the table cannot be made, so callers can QVERIFY the pointer instead of
// dereferencing a failed home. Two calls give two separate homes holding the same records, which
// lets one run be compared against another.
std::unique_ptr<ToolHome> SeededHome() {
    auto home = std::make_unique<ToolHome>();
    if (!home->InitTable(kTablePassword))
        return nullptr;
    InsertAll(*home->OpenTable(kTablePassword), Seeded());
    return home;
}

// The commands a shell session runs, each with what it reads from standard input after its line.
struct Step {
    // The text typed into the shell, which the shell splits with its own quoting rules into the
    // words of Args.
    QString Line;
    QStringList Args; // the same command on the command line
    // Bytes the command reads after its line, such as the new record's password for
    // --password-stdin; empty when the command reads nothing.
    QByteArray Input;
};

// Each step is run once alone and once inside a shell, and the alone outputs, concatenated, are
// what the shell must print. Only the rm step is expected to exit with 1. The last step's extra
// blanks and trailing comment must split to the same two words.
const QList<Step> kSteps = {
    {"search example", {"search", "example"}, {}},
    {"add --website 'new site' --username \"eve \\\"e\\\"\" --password-stdin",
     {"add", "--website", "new site", "--username", "eve \"e\"", "--password-stdin"},
     "pw-eve\n"},
    {"find 'my bank'", {"find", "my bank"}, {}},
    {"rm 56", {"rm", "56"}, {}}, // fails: the shell goes on
    {"edit 2 --memo moved", {"edit", "2", "--memo", "moved"}, {}},
    {"  search   e   # a comment", {"search", "e"}, {}},
};

struct TerminalRun {
    QByteArray Output;
    // -1 and Finished false stay as they are when the terminal never started. Otherwise it holds a
    // raw wait status, read with WIFEXITED and WEXITSTATUS.
    int Status = -1;
    bool Finished = false;
};

// Runs `velmoran-db shell` on a pseudo-terminal: waits for each expected text of `script` in the
// output (counting from the previous one), then types its answer.
TerminalRun ShellOnTerminal(const ToolHome& home, const QList<QPair<QByteArray, QByteArray>>& script) {
    ToolTerminal terminal(home, {QStringLiteral("shell")});
    TerminalRun run;
    if (!terminal.Started())
        return run;
    qsizetype step = 0;
    qsizetype searchFrom = 0;
    QElapsedTimer timer;
    timer.start();
    // The loop ends when Read returns false or after 60 seconds. At most one scripted answer is
    // typed per round, so each answer waits until its own expected text has appeared.
    while (timer.elapsed() < 60000 && terminal.Read(10)) {
        if (step < script.size()) {
            const qsizetype at = terminal.Output().indexOf(script[step].first, searchFrom);
            if (at >= 0) {
                // Moving past the match means the next identical prompt must be a new one. Without
                // this, the first "velmoran> " would satisfy all four prompt steps at once.
                searchFrom = at + script[step].first.size();
                terminal.Type(script[step].second);
                ++step;
            }
        }
    }
    run.Output = terminal.Output();
    // The terminal closes as the tool ends; give it a moment to be gone.
    run.Finished = terminal.Finish(5000);
    run.Status = terminal.Status();
    return run;
}

} // namespace

class TestToolShell : public QObject {
    Q_OBJECT

private slots:
    void splitsWords_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        // One row either expects words or expects an error; a non-empty error column means
        // SplitShellWords must throw.
        QTest::addColumn<QString>("error"); // empty: the line splits
        QTest::newRow("blanks and tabs") << " search \t bank  " << QStringList{"search", "bank"} << "";
        QTest::newRow("single quotes keep everything")
            << "find 'my \"big\" bank\\'" << QStringList{"find", "my \"big\" bank\\"} << "";
        QTest::newRow("double quotes keep blanks and quotes escaped")
            << "add --memo \"a \\\"b\\\" \\\\ \\n $HOME\"" << QStringList{"add", "--memo", "a \"b\" \\ \\n $HOME"}
            << "";
        QTest::newRow("a backslash keeps a blank")
            << "find my\\ bank" << QStringList{"find", "my bank"} << "";
        QTest::newRow("quotes join a word") << "find ab'c d'\"e\"" << QStringList{"find", "abc de"} << "";
        QTest::newRow("empty quotes are an empty word")
            << "edit 2 --memo ''" << QStringList{"edit", "2", "--memo", ""} << "";
        QTest::newRow("a comment") << "search x # the rest" << QStringList{"search", "x"} << "";
        QTest::newRow("# inside a word is text") << "find a#b" << QStringList{"find", "a#b"} << "";
        QTest::newRow("nothing expands")
            << "search * ~ $USER" << QStringList{"search", "*", "~", "$USER"} << "";
        QTest::newRow("only blanks") << "   " << QStringList{} << "";
        QTest::newRow("unclosed single quote") << "find 'bank" << QStringList{} << "quote ' is not closed";
        QTest::newRow("unclosed double quote")
            << "find \"bank\\\"" << QStringList{} << "quote \" is not closed";
        QTest::newRow("a backslash at the end") << "find bank\\" << QStringList{} << "ends in a backslash";
    }
    void splitsWords() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QFETCH(QString, error);
        try {
            QStringList split;
            for (const std::string& word : vm::tools::SplitShellWords(line.toStdString()))
                split << QString::fromStdString(word);
            // Getting here means the line was split without a UsageError, so a row that expects an
            // error fails at this point.
            QVERIFY2(error.isEmpty(), "the line was split");
            QCOMPARE(split, words);
        } catch (const vm::tools::UsageError& usage) {
            // The expected text must be non-empty, so a row that expects a clean split fails when
            // the splitter throws.
            QVERIFY2(QString::fromStdString(usage.Message).contains(error) && !error.isEmpty(),
                     usage.Message.c_str());
        }
    }

    // Every command answers as it does on its own, after the one password the shell asked; a failed
    // one ends nothing, and nothing after 'quit' runs.
    void commandsFromPipeAfterOnePassword() {
        // Two homes start from the same records: one runs the shell, the other runs each command
        // alone, and their tables are compared at the end.
        const auto shellHome = SeededHome();
        const auto aloneHome = SeededHome();
        QVERIFY(shellHome && aloneHome);

        // The password comes only once, and then each command line is followed by the input it
        // reads.
        QByteArray input = Line(kTablePassword);
        QString expectedOut;
        QString expectedErr;
        for (const Step& step : kSteps) {
            input += step.Line.toUtf8() + "\n" + step.Input;
            // A command run alone asks for the password itself, so each such run starts with it.
            const ToolRun alone = aloneHome->Run(step.Args, Line(kTablePassword) + step.Input);
            QVERIFY2(alone.ExitCode == (step.Args.front() == "rm" ? 1 : 0), qPrintable(alone.Err));
            expectedOut += alone.Out;
            expectedErr += alone.Err;
        }
        input += "quit\nrm 1\n";

        const ToolRun shell = shellHome->Run({"shell"}, input);
        QCOMPARE(shell.Out, expectedOut);
        QCOMPARE(shell.Err, expectedErr);
        QVERIFY2(shell.Err.contains("No record has the Code 56."), qPrintable(shell.Err));
        // The earlier failed rm does not count, because the last step succeeds.
        QCOMPARE(shell.ExitCode, 0); // the last command's
        // Searching and finding never print a record's password, so no "pw-" text may appear on
        // standard output.
        QVERIFY(!shell.Out.contains("pw-"));

        const auto table = shellHome->OpenTable(kTablePassword);
        QCOMPARE(AllRecords(*table), AllRecords(*aloneHome->OpenTable(kTablePassword)));
        QVERIFY(table->Locate(1)); // after quit: not removed
    }

    // passwd inside the shell: the commands after it open the table under its new password.
    void keyFollowsAPasswordChange() {
        const auto home = SeededHome();
        QVERIFY(home);
        // After passwd the shell reads "New-Pass-77" as the new password. The search and move that
        // follow must work under it. The nested "shell" is a usage error and its code becomes the
        // exit code, since it is the last command.
        const ToolRun shell = home->Run(
            {"shell"}, Line(kTablePassword) + "passwd --kdf-cost cheapest\nNew-Pass-77\n" +
                           "search bank\nmove " + home->Path("moved").toUtf8() + "\nsearch example\nshell\n");
        QVERIFY2(shell.Out.contains("Changed the password of"), qPrintable(shell.Err));
        QVERIFY2(shell.Out.contains("7\tmy bank\tZoë"), qPrintable(shell.Err));
        QVERIFY2(shell.Out.contains("Moved the table"), qPrintable(shell.Err));
        QVERIFY2(shell.Out.contains("1\tExample.org\tAnn"), qPrintable(shell.Err));
        QVERIFY2(shell.Err.contains("this is the shell already"), qPrintable(shell.Err));
        QCOMPARE(shell.ExitCode, vm::tools::kExitUsage);
        // A separate run confirms that the stored table now opens only with the new password.
        QCOMPARE(home->Run({"search", "bank"}, Line("New-Pass-77")).ExitCode, 0);
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password: nothing runs")
            << QStringList{"shell"} << QByteArray("wrong\nrm 1\n") << 1 << "Wrong password for the table";
        QTest::newRow("no input at all")
            << QStringList{"shell"} << QByteArray() << 1 << "No password was given";
        QTest::newRow("an unknown option")
            << QStringList{"shell", "--history"} << QByteArray() << 2 << "--history";
        QTest::newRow("idle out of range")
            << QStringList{"shell", "--idle", "0"} << QByteArray() << 2 << "--idle takes 1 to 86400 seconds";
        QTest::newRow("an unclosed quote ends nothing")
            << QStringList{"shell"} << Line(kTablePassword) + "find 'my bank\nrm 1\n"
            << 0 << "quote ' is not closed";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const auto home = SeededHome();
        QVERIFY(home);
        const ToolRun run = home->Run(args, input);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        // Record 1 survives exactly when the run failed. In the unclosed-quote row the exit code
        // is 0: the bad line is reported, the following "rm 1" still runs, and record 1 is gone.
        QCOMPARE(home->OpenTable(kTablePassword)->Locate(1).has_value(), exitCode != 0);
    }

    // A shell nobody types into closes by itself.
    void idleShellCloses() {
        const auto home = SeededHome();
        QVERIFY(home);
        // The shell is started with its own standard input left open, so only the idle limit can
        // end it after "search bank".
        const auto process = home->Start({"shell", "--idle", "1"});
        QVERIFY(process->waitForStarted());
        process->write(Line(kTablePassword) + "search bank\n");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(process->waitForFinished(30000));
        QCOMPARE(process->exitCode(), 0);
        // The run must last at least the one idle second.
        QVERIFY(timer.elapsed() >= 1000);
        QVERIFY(process->readAllStandardOutput().contains("my bank"));
        QVERIFY(process->readAllStandardError().contains("closed after 1 seconds without input"));
    }

    // On a terminal: the password asked once with echo off, a prompt before each command, the end
    // of input (Ctrl-D) ends it, and no file in the home keeps what was typed.
    void commandsOnTerminal() {
        const auto home = SeededHome();
        QVERIFY(home);
        // Hidden entries are listed too, so a history file written by the shell would show up in
        // the comparison at the end.
        const QStringList homeBefore =
            QDir(home->Path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const TerminalRun run = ShellOnTerminal(*home, {{"Password for", Line(kTablePassword)},
                                                        {"velmoran> ", "search bank\n"},
                                                        {"velmoran> ", "rm 56\n"},
                                                        {"velmoran> ", "find 'example'\n"},
                                                        {"velmoran> ", "\x04"}});
        QVERIFY2(run.Finished && WIFEXITED(run.Status), run.Output.constData());
        QCOMPARE(WEXITSTATUS(run.Status), 0);
        QCOMPARE(run.Output.count("Password for"), 1);
        QVERIFY2(!run.Output.contains(kTablePassword.c_str()), run.Output.constData()); // never echoed
        // Output is raw bytes, so the ë of "Zoë" is matched as its UTF-8 encoding C3 AB.
        QVERIFY2(run.Output.contains("7\tmy bank\tZo\xc3\xab"), run.Output.constData());
        QVERIFY2(run.Output.contains("No record has the Code 56."), run.Output.constData());
        QVERIFY2(run.Output.contains("WebSite: mail.example"), run.Output.constData()); // the nearest website
        // Four prompts appear, one before each of the three commands and one more answered by
        // Ctrl-D.
        QCOMPARE(run.Output.count("velmoran> "), 4);
        QCOMPARE(QDir(home->Path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 homeBefore);
    }
};

QTEST_GUILESS_MAIN(TestToolShell)
#include "tst_toolshell.moc"
