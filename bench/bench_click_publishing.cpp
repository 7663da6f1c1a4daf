// A click in the main window while the table's copy is being written to its synced folder, beside the
// same clicks while nothing is written: on a table of 1,000,000 records, whose copy takes seconds to
// write. The window publishes from a thread of its own, so a click (press and release on a navigator
// button, the fields taking the new record, their repaint) should stay under one frame (16 ms) either
// way. A publish is started by a post in the window, as a user's change starts one; the clicks are
// counted as "during" only while the engine counts a publish running. A post made while the copy is
// written is timed too: it writes, so it waits for the copy's read of the table.
//   bench_click_publishing [CLICKS]     VELMORAN_BENCH_RECORDS (default 1000000), VELMORAN_BENCH_DIR

#include "BenchAlias.h"
#include "BenchDialogs.h"
#include "BenchTables.h"

#include "app/Startup.h"
#include "engine/AliasFile.h"
#include "engine/SyncCopies.h"
#include "engine/Table.h"
#include "platform/data/EngineSession.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/TApplication.h"
#include "records/PasswordTable.h"
#include "ui/Password.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace vm::bench;

namespace {

// One click, timed to the end of the repaint it caused (the event loop would paint next).
double TimedClick(TNavigateBtn button) {
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(Form1->DBNavigator1->Button(button), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    Form1->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Whether a copy of the table is being written: the working file the publish builds beside it.
bool Publishing(const std::filesystem::path&) {
    return vm::engine::SyncCopies::PublishingNow() > 0;
}

// A change posted in the window, which publishes the table a few seconds later.
void PostChange(int round) {
    TTable& table = *Form1->Table1;
    table.Edit();
    table.FieldByName(PasswordTable::kUserName)->SetAsString(QStringLiteral("round %1").arg(round));
    table.Post();
}

template <class Until> void RunEvents(Until until, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!until() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
}

void Print(const char* label, const std::vector<double>& ms) {
    if (ms.empty()) {
        std::printf("%-24s no clicks\n", label);
        return;
    }
    std::printf("%-24s clicks %5zu  median %7.3f ms  p95 %7.3f ms  p99 %7.3f ms  max %7.3f ms  %s\n", label,
                ms.size(), Quantile(ms, 0.5), Quantile(ms, 0.95), Quantile(ms, 0.99), Quantile(ms, 1.0),
                Quantile(ms, 0.95) < 16.0 ? "under 16 ms" : "OVER 16 ms");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    BenchDialogs dialogs;
    SetDialogs(&dialogs);
    const int clicks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    const char* recordsText = std::getenv("VELMORAN_BENCH_RECORDS");
    const int bigCount = recordsText ? std::max(1000, std::atoi(recordsText)) : 1000000;

    const BenchTables tables = BuildBenchTables(bigCount, 1000);
    const AliasFolder big = MakeAliasFolder(tables.Dir, "click-publishing", tables.Big);
    const std::filesystem::path synced = tables.Dir / "click-publishing-synced";
    std::filesystem::create_directories(synced);
    {
        auto table = vm::engine::Table::Open(big.TableFile, [](int) {
            return std::optional<vm::engine::SecretBuffer>(vm::engine::SecretBuffer(kPassword));
        });
        table->SetSyncCopy({vm::engine::NewSyncCopyIdentity(), "bench"});
    }
    vm::engine::WriteAliasSyncFolder(big.ConfigHome / "velmoran" / "aliases.conf", "Tavik", synced);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(big.ConfigHome.string()));
    EngineSession::Reset();
    if (!Startup::CreateWindowSet(application)) {
        std::cerr << "the window set could not be created" << std::endl;
        return 1;
    }
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::cerr << "the main window was never shown" << std::endl;
        return 1;
    }
    const std::filesystem::path tableDir = big.TableFile.parent_path();
    // The window publishes once as it opens (the table was never published): let that one end.
    RunEvents([&] { return Publishing(tableDir); }, 10000);
    QElapsedTimer firstPublish;
    firstPublish.start();
    RunEvents([&] { return !Publishing(tableDir); }, 600000);
    std::printf("Click to repainted fields, main window on a protected table of %d records (platform %s); "
                "a whole copy published in about %.1f s:\n",
                bigCount, qPrintable(QGuiApplication::platformName()),
                static_cast<double>(firstPublish.elapsed()) / 1000.0);
    for (int i = 0; i < 20; ++i) { // warm the page cache along the clicks' path
        TimedClick(nbLast);
        TimedClick(nbFirst);
    }

    std::vector<double> quiet, during;
    const TNavigateBtn buttons[] = {nbNext, nbPrior, nbLast, nbFirst};
    for (int i = 0; static_cast<int>(quiet.size()) < clicks; ++i)
        quiet.push_back(TimedClick(buttons[i % 4]));
    int publishes = 0;
    for (int round = 1; static_cast<int>(during.size()) < clicks && round <= 50; ++round) {
        PostChange(round);
        RunEvents([&] { return Publishing(tableDir); }, 20000);
        if (!Publishing(tableDir))
            continue;
        ++publishes;
        for (int i = 0; Publishing(tableDir) && static_cast<int>(during.size()) < clicks; ++i) {
            during.push_back(TimedClick(buttons[i % 4]));
            QTest::qWait(1); // the repaint and timers run as the event loop would run them
        }
        RunEvents([&] { return !Publishing(tableDir); }, 600000);
    }
    // A post, unlike a click, writes: it waits for the copy's read of the table to end.
    double postMs = -1;
    std::string postError;
    PostChange(100);
    RunEvents([&] { return Publishing(tableDir); }, 20000);
    if (Publishing(tableDir)) {
        QElapsedTimer post;
        post.start();
        try {
            PostChange(101);
        } catch (const std::exception& error) {
            postError = error.what();
        }
        postMs = static_cast<double>(post.nsecsElapsed()) / 1e6;
        RunEvents([&] { return !Publishing(tableDir); }, 600000);
    }
    Print("nothing published", quiet);
    Print("while publishing", during);
    std::printf("%d publishes started by posts; median during / median quiet: %.2f\n", publishes,
                during.empty() ? 0.0 : Quantile(during, 0.5) / Quantile(quiet, 0.5));
    if (postMs >= 0)
        std::printf("a post while publishing: %.1f ms%s%s\n", postMs,
                    postError.empty() ? "" : ", refused: ", postError.c_str());
    Startup::DestroyWindowSet(application);
    RemoveBenchTables(tables);
    return 0;
}
