// From a click on a navigator button to the repainted fields, in the real main window: on a table of
// 1,000,000 records beside one of 1,000, in one run. A click is pressed and released on the button
// (QTest::mouseClick), the table moves and the bound fields take the new record; then the repaint
// the fields asked for is done, as the event loop would do it next. Goal: under one frame (16 ms).
//   bench_click [CLICKS]     VELMORAN_BENCH_RECORDS (default 1000000), VELMORAN_BENCH_DIR

#include "BenchAlias.h"
#include "BenchDialogs.h"
#include "BenchTables.h"

#include "app/Startup.h"
#include "platform/data/EngineSession.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/TApplication.h"
#include "records/WebsiteSearch.h"
#include "ui/About.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/Password.h"
#include "ui/Pista.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

using namespace vm::bench;

namespace {

// Counts the paint events a widget receives, to make sure each timed click really repainted it. The
// Code field is watched: every move changes it, while neighbouring records may share a website.
class PaintCounter : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

struct ButtonFigures {
    explicit ButtonFigures(const char* name) : Name(name) {}
    const char* Name;
    std::vector<double> Milliseconds;
    int Moved = 0;   // clicks after which the window showed another record
    int Painted = 0; // clicks whose own repaint painted DBEdit1
    int Forced = 0;  // clicks whose repaint request had not been posted, so the window was repainted
};

// One click, timed to the end of the repaint it caused.
double TimedClick(TNavigateBtn button, ButtonFigures& figures, PaintCounter& paints) {
    const QString before = Form1->DBEdit1->text();
    const int paintsBefore = paints.Count;
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(Form1->DBNavigator1->Button(button), Qt::LeftButton);
    // The fields asked for a repaint; the event loop would do it next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const bool painted = paints.Count > paintsBefore;
    if (!painted)
        Form1->repaint(); // a platform that defers the request: paint now, inside the timing
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    figures.Milliseconds.push_back(ms);
    if (Form1->DBEdit1->text() != before)
        ++figures.Moved;
    if (painted)
        ++figures.Painted;
    else
        ++figures.Forced;
    return ms;
}

// The median click of each button, by name.
std::map<std::string, double> Measure(const std::string& label, const AliasFolder& folder, int clicks,
                                      TApplication& application) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.ConfigHome.string()));
    EngineSession::Reset();
    QElapsedTimer opening;
    opening.start();
    if (!Startup::CreateWindowSet(application)) {
        std::cerr << "the window set could not be created" << std::endl;
        std::exit(1);
    }
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::cerr << "the main window was never shown" << std::endl;
        std::exit(1);
    }
    const double openMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
    PaintCounter paints;
    Form1->DBEdit1->installEventFilter(&paints);

    ButtonFigures next{"nbNext"}, prior{"nbPrior"}, last{"nbLast"}, first{"nbFirst"};
    // Warm the page cache and the statements along the path the clicks take.
    for (int i = 0; i < 5; ++i) {
        TimedClick(nbLast, last, paints);
        TimedClick(nbFirst, first, paints);
    }
    last = ButtonFigures{"nbLast"};
    first = ButtonFigures{"nbFirst"};
    // Next and prior from the first named website on (the empty ones sort first), so that every
    // click moves and the fields change.
    WebsiteSearch::Run(*Form1->Table1, QStringLiteral("Site-"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    for (int i = 0; i < clicks; ++i)
        TimedClick(nbNext, next, paints);
    for (int i = 0; i < clicks; ++i)
        TimedClick(nbPrior, prior, paints);
    for (int i = 0; i < clicks; ++i) {
        TimedClick(nbLast, last, paints);
        TimedClick(nbFirst, first, paints);
    }
    Form1->DBEdit1->removeEventFilter(&paints);

    std::printf("%-10s window open %.1f ms\n", label.c_str(), openMs);
    std::map<std::string, double> medians;
    for (const ButtonFigures* f : {&next, &prior, &last, &first}) {
        medians[f->Name] = Quantile(f->Milliseconds, 0.5);
        std::printf(
            "%-10s %-8s clicks %4zu  median %6.3f ms  p95 %6.3f ms  max %6.3f ms  moved %4d  repainted %4d"
            "  forced %d  %s\n",
            label.c_str(), f->Name, f->Milliseconds.size(), Quantile(f->Milliseconds, 0.5),
            Quantile(f->Milliseconds, 0.95), Quantile(f->Milliseconds, 1.0), f->Moved, f->Painted, f->Forced,
            Quantile(f->Milliseconds, 0.95) < 16.0 ? "under 16 ms" : "OVER 16 ms");
    }
    std::fflush(stdout);
    Startup::DestroyWindowSet(application);
    EngineSession::Reset();
    return medians;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    BenchDialogs dialogs;
    SetDialogs(&dialogs);
    const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const char* recordsText = std::getenv("VELMORAN_BENCH_RECORDS");
    const int bigCount = recordsText ? std::max(1000, std::atoi(recordsText)) : 1000000;
    constexpr int kSmallCount = 1000;

    const BenchTables tables = BuildBenchTables(bigCount, kSmallCount);
    const AliasFolder small = MakeAliasFolder(tables.Dir, "click-small", tables.Small);
    const AliasFolder big = MakeAliasFolder(tables.Dir, "click-big", tables.Big);
    std::printf("Click to repainted fields, main window on protected tables (platform %s), %d clicks per "
                "button:\n",
                qPrintable(QGuiApplication::platformName()), clicks);
    const auto smallMedians = Measure(std::to_string(kSmallCount), small, clicks, application);
    const auto bigMedians = Measure(std::to_string(bigCount), big, clicks, application);
    for (const auto& [name, median] : bigMedians)
        std::printf("%-8s median at %d records / median at %d records: %.2f\n", name.c_str(), bigCount,
                    kSmallCount, median / smallMedians.at(name));
    RemoveBenchTables(tables);
    return 0;
}
