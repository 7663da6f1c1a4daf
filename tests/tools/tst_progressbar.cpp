// The progress bar on a clock the test moves: silent off a terminal and for short work, then at most
// ten redraws a second, each a whole line that the next one overwrites.

#include "tools/ProgressBar.h"

#include <QtTest>

#include <sstream>

using vm::tools::ProgressBar;
using vm::tools::ProgressPosition;
using namespace std::chrono_literals;

class TestProgressBar : public QObject {
    Q_OBJECT

private:
    ProgressBar::Clock::time_point FNow;
    std::uint64_t FDone = 0;
    std::uint64_t FTotal = 0;
    std::ostringstream FOut;

    ProgressBar MakeBar(bool terminal) {
        return ProgressBar(
            "Work",
            [this] {
                return ProgressPosition{FDone, FTotal};
            },
            FOut, terminal, [this] { return FNow; });
    }
    // One tick a millisecond, the work done counting the milliseconds.
    void TickFor(ProgressBar& bar, std::chrono::milliseconds duration) {
        for (auto elapsed = 0ms; elapsed < duration; elapsed += 1ms) {
            FDone = static_cast<std::uint64_t>(elapsed.count());
            bar.Tick();
            FNow += 1ms;
        }
    }
    QStringList Draws() const { return QString::fromStdString(FOut.str()).split('\r', Qt::SkipEmptyParts); }

private slots:
    void init() {
        FNow = ProgressBar::Clock::time_point{} + 1h;
        FDone = 0;
        FTotal = 2000;
        FOut.str({});
    }

    void drawsOnlyOnATerminalAfterHalfASecond_data() {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<int>("draws");
        QTest::newRow("not a terminal") << false << 3000 << 0;
        QTest::newRow("done within half a second") << true << 500 << 0;
        QTest::newRow("just past half a second") << true << 501 << 1;
        QTest::newRow("redraws wait a tenth of a second") << true << 600 << 1;
        QTest::newRow("two seconds: ten a second") << true << 2000 << 15;
    }
    void drawsOnlyOnATerminalAfterHalfASecond() {
        QFETCH(bool, terminal);
        QFETCH(int, milliseconds);
        QFETCH(int, draws);
        {
            ProgressBar bar = MakeBar(terminal);
            TickFor(bar, std::chrono::milliseconds(milliseconds));
            QCOMPARE(bar.Drawn(), draws > 0);
            QCOMPARE(Draws().size(), draws);
            bar.Finish();
        }
        if (draws == 0) {
            QCOMPARE(QString::fromStdString(FOut.str()), QString());
            return;
        }
        // Finish shows the work complete and ends the line, once.
        QCOMPARE(Draws().size(), draws + 1);
        QVERIFY(QString::fromStdString(FOut.str()).endsWith("] 100%\n"));
        QCOMPARE(QString::fromStdString(FOut.str()).count('\n'), 1);
    }

    // Every draw is a line of the same width that overwrites the one before.
    void drawsTheShareDone() {
        ProgressBar bar = MakeBar(true);
        TickFor(bar, 1000ms);
        const QStringList draws = Draws();
        QCOMPARE(draws.size(), 5);
        QCOMPARE(draws[0], QString("Work [#######.......................]  25%"));
        QCOMPARE(draws[4], QString("Work [#############.................]  45%"));
        FDone = 0;
        FTotal = 0; // nothing to do: shown as nothing done, never a division by zero
        FNow += 1s;
        bar.Tick();
        QCOMPARE(Draws().last(), QString("Work [..............................]   0%"));
    }

    // A bar left without Finish (the work failed) still ends its line, so the error message that
    // follows starts on a line of its own; it does not claim the work complete.
    void endsItsLineWhenAbandoned() {
        {
            ProgressBar bar = MakeBar(true);
            TickFor(bar, 700ms);
        }
        const QString out = QString::fromStdString(FOut.str());
        QVERIFY(out.endsWith("  30%\n"));
        QVERIFY(!out.contains("100%"));
    }
};

QTEST_GUILESS_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
