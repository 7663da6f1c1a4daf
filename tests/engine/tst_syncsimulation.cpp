// Twenty copies of one table kept in step through synced folders, with a sync tool that delivers
// late, out of order, twice, or loses a file until it is sent again. Whatever the order, every copy
// ends with the same records, and the latest change of every record is there (a change made apart
// from it and lost the race is kept in its memo). Copies give new records the next Code they see
// free, so copies that have not met give one Code to different records; every copy ends with the
// same Code for each record. VELMORAN_SYNC_SEEDS runs more seeds.

#include "EngineTestSupport.h"

#include "engine/OpenOptions.h"
#include "engine/SyncCopies.h"

#include <QRandomGenerator>
#include <QtTest>

#include <deque>
#include <map>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

constexpr int kCopies = 20;
constexpr std::int64_t kStart = 1796000000000;
// Some deliveries of each round are lost too; every round settles more.
constexpr int kCatchUpRounds = 30;

// One machine: its table, and the folder its sync tool fills.
struct Machine {
    TableFolder Folder;
    std::filesystem::path Synced() const { return Folder.Dir() / "synced"; }
    std::unique_ptr<Table> Opened;
    std::string CopyFile;
};

// A file on its way from one machine to another.
struct Delivery {
    int To = 0;
    std::string Name;
    QByteArray Bytes;
};

// What happened last to a record, by the time of the change: the record must end that way.
struct LastChange {
    std::int64_t Time = 0;
    bool Deleted = false;
    std::string Password;
};

class Simulation {
public:
    explicit Simulation(quint32 seed) : FRandom(seed) {}

    // The number of catch-up rounds the copies took to agree; 0 when they never stopped changing.
    int Run(int steps) {
        Start();
        for (int step = 0; step < steps; ++step) {
            const int action = FRandom.bounded(10);
            if (action < 4)
                Change(FRandom.bounded(kCopies));
            else if (action < 8 && !FInTransit.empty())
                DeliverOne();
            else
                FoldInAndPublish(FRandom.bounded(kCopies));
        }
        // The sync tool catches up: every copy's latest file reaches every other machine, until
        // no machine's fold-in changes anything.
        for (int round = 1; round <= kCatchUpRounds; ++round) {
            FInTransit.clear();
            for (int i = 0; i < kCopies; ++i)
                SendLatest(i);
            while (!FInTransit.empty())
                DeliverOne(false);
            int changed = 0;
            for (int i = 0; i < kCopies; ++i)
                changed += FoldInAndPublish(i) ? 1 : 0;
            if (changed == 0 && round > 1)
                return round;
        }
        return 0;
    }

    QStringList RecordsOf(int copy) {
        QStringList all;
        FMachines[copy].Opened->Scan([&](const Record& record) {
            all << QString::fromStdString(std::to_string(*record.Code) + "|" + record.WebSite.value_or("") +
                                          "|" + record.Password.value_or("") + "|" +
                                          record.Memo.value_or(""));
            return true;
        });
        all.sort();
        return all;
    }

    const std::map<std::string, LastChange>& Changes() const { return FLast; }
    // Records moved off a Code another record kept, as the fold-ins reported them.
    int Renumbered() const { return FRenumbered; }

private:
    void Start() {
        FMachines[0].Folder.Create();
        {
            const auto first = Open(0);
            for (int i = 0; i < 5; ++i) {
                first->Insert(MakeRecord(i + 1, Site(0, i), "u", "start"));
                Note(Site(0, i), "start", false);
            }
        }
        for (int i = 0; i < kCopies; ++i) {
            if (i > 0)
                std::filesystem::copy_file(FMachines[0].Folder.TablePath(), FMachines[i].Folder.TablePath());
            std::filesystem::create_directories(FMachines[i].Synced());
            FMachines[i].Opened = Open(i);
            const std::string copy = NewSyncCopyIdentity();
            FMachines[i].Opened->SetSyncCopy({copy, "machine " + std::to_string(i)});
            FMachines[i].CopyFile = SyncCopyFileName(copy);
        }
    }

    std::unique_ptr<Table> Open(int copy) {
        OpenOptions options;
        options.Clock = [this] { return FNow; };
        return Table::Open(FMachines[copy].Folder.TablePath(), NoPrompt(), OpenMode::Shared, {}, options);
    }

    static std::string Site(int copy, int n) {
        return "site-" + std::to_string(copy) + "-" + std::to_string(n);
    }

    void Note(const std::string& site, const std::string& password, bool deleted) {
        FLast[site] = LastChange{FNow, deleted, password};
    }

    // An edit, a deletion or a new record, acknowledged when the call returns; then published.
    void Change(int copy) {
        FNow += 1000;
        Table& table = *FMachines[copy].Opened;
        std::vector<std::pair<std::int32_t, std::string>> present;
        table.Scan([&](const vm::engine::Record& record) {
            present.emplace_back(*record.Code, record.WebSite.value_or(""));
            return true;
        });
        const int action = FRandom.bounded(10);
        if (action < 6 && !present.empty()) {
            const auto& [code, site] = present[FRandom.bounded(static_cast<int>(present.size()))];
            const std::string password = "pw-" + std::to_string(copy) + "-" + std::to_string(FNow);
            table.Modify(code, MakeRecord(code, site, "u", password));
            Note(site, password, false);
        } else if (action < 8 && !present.empty()) {
            const auto& [code, site] = present[FRandom.bounded(static_cast<int>(present.size()))];
            table.Delete(code);
            Note(site, "", true);
        } else {
            const std::string site = Site(copy, FAdded[copy]++ + 100);
            // The next Code this copy sees free, as a person would pick it: copies that have not met
            // give one Code to different records, which the merge settles by moving one of them.
            const std::int32_t code =
                present.empty() ? 1 : std::max_element(present.begin(), present.end())->first + 1;
            table.Insert(MakeRecord(code, site, "u", "new"));
            Note(site, "new", false);
        }
        Publish(copy);
    }

    void Publish(int copy) {
        SyncCopies(*FMachines[copy].Opened, FMachines[copy].Synced()).Publish();
        SendLatest(copy);
    }

    // The copy's file as it is now, on its way to every other machine; some deliveries are lost
    // (the final catch-up sends them again) and some are sent twice.
    void SendLatest(int copy) {
        const std::filesystem::path own = FMachines[copy].Synced() / FMachines[copy].CopyFile;
        if (!std::filesystem::exists(own))
            return;
        const QByteArray bytes = ReadFileBytes(own);
        for (int to = 0; to < kCopies; ++to) {
            if (to == copy)
                continue;
            const int fate = FRandom.bounded(10);
            if (fate == 0)
                continue; // lost
            FInTransit.push_back({to, FMachines[copy].CopyFile, bytes});
            if (fate == 1)
                FInTransit.push_back({to, FMachines[copy].CopyFile, bytes}); // twice
        }
    }

    // Any file in transit, not the oldest: a late one may overwrite a newer version of its file.
    void DeliverOne(bool anyOrder = true) {
        const std::size_t at = anyOrder ? FRandom.bounded(static_cast<int>(FInTransit.size())) : 0;
        const Delivery delivery = FInTransit[at];
        FInTransit.erase(FInTransit.begin() + static_cast<std::ptrdiff_t>(at));
        const std::filesystem::path target = FMachines[delivery.To].Synced() / delivery.Name;
        const std::filesystem::path arriving = FMachines[delivery.To].Synced() / ".arriving";
        WriteFileBytes(arriving, delivery.Bytes);
        std::filesystem::rename(arriving, target);
        if (anyOrder && FRandom.bounded(3) == 0)
            FoldInAndPublish(delivery.To);
    }

    // Whether the fold-in changed the table.
    bool FoldInAndPublish(int copy) {
        FNow += 1000;
        SyncCopies copies(*FMachines[copy].Opened, FMachines[copy].Synced());
        const FoldInReport report = copies.FoldIn();
        for (const MergeOutcome::Renumbering& moved : report.Merged.Renumbered)
            if (moved.WebSite.rfind("site-", 0) != 0)
                QTest::qFail(("a renumbering names no record: " + moved.WebSite).c_str(), __FILE__, __LINE__);
        FRenumbered += static_cast<int>(report.Merged.Renumbered.size());
        if (!report.Refused.empty())
            QTest::qFail(("refused: " + report.Refused.front().Why).c_str(), __FILE__, __LINE__);
        if (copies.Publish())
            SendLatest(copy);
        return report.Merged.Changed();
    }

    QRandomGenerator FRandom;
    std::int64_t FNow = kStart;
    Machine FMachines[kCopies];
    std::deque<Delivery> FInTransit;
    std::map<std::string, LastChange> FLast;
    int FAdded[kCopies] = {};
    int FRenumbered = 0;
};

} // namespace

class TestSyncSimulation : public QObject {
    Q_OBJECT

private slots:
    void everyCopyEndsAlikeAndLosesNothing_data() {
        QTest::addColumn<quint32>("seed");
        const int seeds = qEnvironmentVariableIsSet("VELMORAN_SYNC_SEEDS")
                              ? qEnvironmentVariableIntValue("VELMORAN_SYNC_SEEDS")
                              : 3;
        for (int seed = 1; seed <= seeds; ++seed)
            QTest::addRow("seed %d", seed) << quint32(seed);
    }
    void everyCopyEndsAlikeAndLosesNothing() {
        QFETCH(quint32, seed);
        Simulation simulation(seed);
        const int rounds = simulation.Run(400);
        QVERIFY2(rounds > 0, "the copies never stopped changing");

        const QStringList first = simulation.RecordsOf(0);
        for (int copy = 1; copy < kCopies; ++copy)
            QCOMPARE(simulation.RecordsOf(copy), first);

        std::map<QString, QString> bySite;
        for (const QString& line : first)
            bySite[line.section('|', 1, 1)] = line;
        int conflicts = 0;
        for (const auto& [site, last] : simulation.Changes()) {
            const auto found = bySite.find(QString::fromStdString(site));
            // A conflict settled on a copy is a change of that copy, made when it merged: it may come
            // after the last change the test made, which then survives in the memo.
            if (last.Deleted) {
                if (found != bySite.end())
                    QVERIFY2(found->second.contains("Other version"),
                             qPrintable("deleted last, yet there: " + found->second));
                continue;
            }
            QVERIFY2(found != bySite.end(),
                     qPrintable(QString::fromStdString("lost: " + site + " " + last.Password)));
            const QString password = QString::fromStdString(last.Password);
            QVERIFY2(found->second.section('|', 2, 2) == password ||
                         found->second.contains("password " + password),
                     qPrintable("latest change " + password + " lost: " + found->second));
            conflicts += found->second.count("Other version");
        }
        // Every line holds its Code, so the copies agree on the Codes too; the copies picked Codes
        // apart, so the run has met records given one Code.
        QVERIFY(simulation.Renumbered() > 0);
        qInfo("seed %u: %zu records changed, %zu left, %d changes kept in memos, %d records moved to a free "
              "Code, settled in %d rounds",
              seed, simulation.Changes().size(), bySite.size(), conflicts, simulation.Renumbered(), rounds);
    }
};

QTEST_GUILESS_MAIN(TestSyncSimulation)
#include "tst_syncsimulation.moc"
