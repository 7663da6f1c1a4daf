// A user who never stops: inserts, edits and deletes records of the password table through TTable,
// moving the cursor between them, and logs each post before and after it (CrashLog.h). The crash
// test kills it with SIGKILL at a random moment and checks what reached the table. Given COUNT, it
// stops after that many posts, PAUSE_MS apart, closes the table as the window does and prints "done"
// (the sync tests: a user of one machine while another changes the same table).
//   proof_crash_writer GENERATION SEED PASSWORD [COUNT [PAUSE_MS]]  (alias and table from XDG_CONFIG_HOME)

#include "CrashLog.h"
#include "HelperProcess.h"
#include "RandomPosts.h"

#include "platform/data/TTable.h"
#include "platform/forms/TApplication.h"
#include "records/PasswordTable.h"

#include <QThread>
#include <algorithm>
#include <cstdlib>

namespace {

// Few enough records that the test can read the whole table after every kill.
constexpr int kMaxRecords = 40;
constexpr int kMaxMemo = 6000; // several pages of the table file

class CrashWriter {
public:
    CrashWriter(TTable& table, int generation, unsigned seed)
        : FTable(table), FGeneration(generation), FRandom(seed, kMaxMemo) {}

    // Posts `count` times, or without end when it is 0.
    void Run(int posts, int pauseMs) {
        int count = 0;
        std::int32_t maxCode = 0;
        FTable.First();
        while (!FTable.IsEmpty()) {
            ++count;
            maxCode = std::max(maxCode, *FTable.FieldByName(PasswordTable::kCode)->AsInteger());
            FTable.Next();
            if (FTable.Eof())
                break;
        }
        FNextCode = maxCode + 1;
        WriteLine("ready " + std::to_string(count));
        for (int sequence = 0; posts == 0 || sequence < posts; ++sequence) {
            if (pauseMs > 0)
                QThread::msleep(static_cast<unsigned long>(pauseMs));
            const unsigned choice = FRandom.Next() % 100;
            if (count == 0 || (count < kMaxRecords && choice < 35)) {
                InsertOne(sequence);
                ++count;
            } else if (count >= kMaxRecords && choice < 30) {
                Wander();
                DeleteCurrent();
                --count;
            } else {
                Wander();
                EditCurrent(sequence);
            }
        }
    }

private:
    // One to three moves of the navigator, so edits land all over the index.
    void Wander() {
        const int moves = 1 + static_cast<int>(FRandom.Next() % 3);
        for (int i = 0; i < moves; ++i) {
            switch (FRandom.Next() % 4) {
            case 0:
                FTable.First();
                break;
            case 1:
                FTable.Last();
                break;
            case 2:
                FTable.Next();
                break;
            default:
                FTable.Prior();
                break;
            }
        }
    }

    // New values for every field but Code; the website decides the record's place in the index.
    proof::PostLine NewValues(std::int32_t code, int sequence) {
        return FRandom.NewValues(code, "g" + std::to_string(FGeneration) + "s" + std::to_string(sequence));
    }

    void Assign(const proof::PostLine& line) {
        const vm::engine::Record& r = *line.Values;
        auto text = [](const std::optional<std::string>& value) {
            return value ? QString::fromStdString(*value) : QString();
        };
        FTable.FieldByName(PasswordTable::kWebSite)->SetAsString(text(r.WebSite));
        FTable.FieldByName(PasswordTable::kUserName)->SetAsString(text(r.UserName));
        FTable.FieldByName(PasswordTable::kPassword)->SetAsString(text(r.Password));
        FTable.FieldByName(PasswordTable::kMemo)->SetAsString(text(r.Memo));
    }

    void Post(proof::PostLine line) {
        WriteLine(proof::FormatPostLine(line));
        FTable.Post();
        line.Acknowledged = true;
        WriteLine(proof::FormatPostLine(line));
    }

    void InsertOne(int sequence) {
        const proof::PostLine line = NewValues(FNextCode++, sequence);
        FTable.Insert();
        FTable.FieldByName(PasswordTable::kCode)->SetAsString(QString::number(line.Code));
        Assign(line);
        Post(line);
    }

    void EditCurrent(int sequence) {
        FTable.Edit();
        const proof::PostLine line =
            NewValues(*FTable.FieldByName(PasswordTable::kCode)->AsInteger(), sequence);
        Assign(line);
        Post(line);
    }

    void DeleteCurrent() {
        proof::PostLine line;
        line.Code = *FTable.FieldByName(PasswordTable::kCode)->AsInteger();
        WriteLine(proof::FormatPostLine(line));
        FTable.Delete();
        line.Acknowledged = true;
        WriteLine(proof::FormatPostLine(line));
    }

    TTable& FTable;
    int FGeneration;
    proof::RandomPosts FRandom;
    std::int32_t FNextCode = 1;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        WriteLine("error usage: proof_crash_writer GENERATION SEED PASSWORD [COUNT [PAUSE_MS]]");
        return 2;
    }
    UseOffscreenPlatform();
    TApplication application(argc, argv);
    HelperDialogs dialogs(QString::fromLocal8Bit(argv[3]));
    SetDialogs(&dialogs);
    try {
        auto table = OpenPasswordTable();
        CrashWriter writer(*table, std::atoi(argv[1]),
                           static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
        writer.Run(argc > 4 ? std::atoi(argv[4]) : 0, argc > 5 ? std::atoi(argv[5]) : 0);
        table->Close();
        WriteLine("done");
        return 0;
    } catch (const std::exception& error) {
        WriteLine(std::string("error ") + error.what());
        return 3;
    }
}
