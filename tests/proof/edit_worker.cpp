// One of two users editing the same records at once through TTable, with the record locks that
// editing takes. Each acknowledged edit adds one to this worker's counter and to the record's total;
// every so often it inserts a record the other worker is inserting too. Refusals reach it through the
// error box, as they would reach a user.
//   proof_edit_worker WORKER EDITS SEED PASSWORD
// Prints "ready", waits for "go" on stdin, then at the end:
//   edits K N        acknowledged edits of shared record K
//   inserted J       the new record J was this worker's
//   attempts M       inserts tried
//   refused N TEXT   N refusals with this error box text
//   done

#include "HelperProcess.h"
#include "TwoWriters.h"

#include "platform/data/TTable.h"
#include "platform/forms/TApplication.h"
#include "records/PasswordTable.h"

#include <QMap>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace two_writers;

namespace {

class EditWorker {
public:
    EditWorker(TTable& table, HelperDialogs& dialogs, int worker, unsigned seed)
        : FTable(table), FDialogs(dialogs), FWorker(worker), FRandom(seed), FEdits(kSharedRecords, 0) {}

    void Run(int wanted) {
        int done = 0;
        for (int step = 0; done < wanted; ++step) {
            if (step > 20 * wanted) {
                WriteLine("error gave up after " + std::to_string(step) + " steps");
                break;
            }
            if (step % kInsertEvery == 0)
                InsertNext();
            else if (EditOne(static_cast<int>(FRandom() % kSharedRecords)))
                ++done;
        }
        for (int k = 0; k < kSharedRecords; ++k)
            WriteLine("edits " + std::to_string(k) + " " + std::to_string(FEdits[k]));
        WriteLine("attempts " + std::to_string(FAttempts));
        for (auto it = FRefusals.cbegin(); it != FRefusals.cend(); ++it)
            WriteLine("refused " + std::to_string(it.value()) + " " + it.key().toStdString());
        WriteLine("done");
    }

private:
    // Runs a user action; a failure shows the error box, whose text is counted.
    template <class F> bool Act(F&& action) {
        FDialogs.ClearErrorBoxes();
        const bool ok = Guarded(action);
        for (const QString& text : FDialogs.ErrorBoxes())
            ++FRefusals[text];
        return ok;
    }

    bool EditOne(int k) {
        bool found = false;
        // The website search: key entry, then the nearest key.
        if (!Act([&] {
                FTable.SetKey();
                FTable.FieldByName(PasswordTable::kWebSite)->SetAsString(SharedSite(k));
                found = FTable.GotoNearest();
            }))
            return false;
        if (!found || FTable.FieldByName(PasswordTable::kWebSite)->AsString() != SharedSite(k)) {
            WriteLine("error the search for " + SharedSite(k).toStdString() + " landed elsewhere");
            return false;
        }
        // Editing locks the record and reads it again, so the counters are the stored ones.
        if (!Act([&] { FTable.Edit(); }))
            return false;
        const bool posted = Act([&] {
            TField* mine = FTable.FieldByName(CounterField(FWorker));
            TField* total = FTable.FieldByName(PasswordTable::kMemo);
            mine->SetAsString(QString::number(mine->AsString().toInt() + 1));
            total->SetAsString(QString::number(total->AsString().toInt() + 1));
            FTable.Post();
        });
        if (!posted) {
            Act([&] { FTable.Cancel(); });
            return false;
        }
        ++FEdits[k];
        return true;
    }

    void InsertNext() {
        const int j = FAttempts++;
        const bool posted = Act([&] {
            FTable.Insert();
            FTable.FieldByName(PasswordTable::kCode)->SetAsString(QString::number(kFirstNewCode + j));
            FTable.FieldByName(PasswordTable::kWebSite)->SetAsString(NewSite(j));
            FTable.FieldByName(PasswordTable::kUserName)->SetAsString(InsertedBy(FWorker));
            FTable.Post();
        });
        if (posted) {
            WriteLine("inserted " + std::to_string(j));
            return;
        }
        // A refused post stays pending; the user gives up on it.
        Act([&] { FTable.Cancel(); });
    }

    TTable& FTable;
    HelperDialogs& FDialogs;
    int FWorker;
    std::mt19937 FRandom;
    std::vector<int> FEdits;
    int FAttempts = 0;
    QMap<QString, int> FRefusals;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        WriteLine("error usage: proof_edit_worker WORKER EDITS SEED PASSWORD");
        return 2;
    }
    UseOffscreenPlatform();
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Tavik"));
    HelperDialogs dialogs(QString::fromLocal8Bit(argv[4]));
    SetDialogs(&dialogs);
    std::unique_ptr<TTable> table;
    try {
        table = OpenPasswordTable();
    } catch (const std::exception& error) {
        WriteLine(std::string("error ") + error.what());
        return 3;
    }
    WriteLine("ready");
    std::string go;
    if (!std::getline(std::cin, go) || go != "go")
        return 4;
    EditWorker worker(*table, dialogs, std::atoi(argv[1]),
                      static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    worker.Run(std::atoi(argv[2]));
    return 0;
}
