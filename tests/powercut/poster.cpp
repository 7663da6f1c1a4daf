// A writer that stops: COUNT inserts, edits and deletes through the engine's Table, chosen from SEED
// and the records it finds, each logged before and after it returns in the crash log's format
// (tests/proof/CrashLog.h). The same table and seed give the same posts, so a power-cut sweep can
// replay them with the cut one durable operation later each time.
//   powercut_poster PASSWORD SEED COUNT      (alias Tavik from XDG_CONFIG_HOME)
// Prints "ready N" (records found), the post lines, then "done"; "error TEXT" when a post fails.

#include "CrashLog.h"
#include "RandomPosts.h"

#include "engine/Session.h"
#include "engine/SecretBuffer.h"
#include "engine/Table.h"

#include <cstdlib>
#include <iterator>
#include <set>
#include <unistd.h>

namespace {

constexpr int kMaxRecords = 30;
constexpr int kMaxMemo = 5000; // a memo over a page goes to overflow pages

// One line in one write(2): the harness reads the pipe after a kill and must never see half a line.
void WriteLine(const std::string& line) {
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

class Poster {
public:
    Poster(vm::engine::Table& table, unsigned seed) : FTable(table), FRandom(seed, kMaxMemo), FSeed(seed) {
        for (auto record = FTable.First(); record; record = FTable.Next())
            FCodes.insert(*record->Code);
    }

    std::size_t Records() const { return FCodes.size(); }

    void Post(int sequence) {
        const unsigned choice = FRandom.Next() % 100;
        if (FCodes.empty() || (FCodes.size() < kMaxRecords && choice < 40)) {
            const std::int32_t code = (FCodes.empty() ? 0 : *FCodes.rbegin()) + 1;
            Put(NewValues(code, sequence), [&](const vm::engine::Record& r) { FTable.Insert(r); });
            FCodes.insert(code);
        } else if (choice < 65) {
            proof::PostLine line;
            line.Code = PickCode();
            WriteLine(proof::FormatPostLine(line));
            FTable.Delete(line.Code);
            FCodes.erase(line.Code);
            line.Acknowledged = true;
            WriteLine(proof::FormatPostLine(line));
        } else {
            const std::int32_t code = PickCode();
            Put(NewValues(code, sequence), [&](const vm::engine::Record& r) { FTable.Modify(code, r); });
        }
    }

private:
    std::int32_t PickCode() {
        auto it = FCodes.begin();
        std::advance(it, static_cast<long>(FRandom.Next() % FCodes.size()));
        return *it;
    }

    proof::PostLine NewValues(std::int32_t code, int sequence) {
        return FRandom.NewValues(code, "w" + std::to_string(FSeed) + "s" + std::to_string(sequence));
    }

    template <typename Write>
    void Put(proof::PostLine line, Write write) {
        WriteLine(proof::FormatPostLine(line));
        write(*line.Values);
        line.Acknowledged = true;
        WriteLine(proof::FormatPostLine(line));
    }

    vm::engine::Table& FTable;
    proof::RandomPosts FRandom;
    unsigned FSeed;
    std::set<std::int32_t> FCodes;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        WriteLine("error usage: powercut_poster PASSWORD SEED COUNT");
        return 2;
    }
    const std::string password = argv[1];
    try {
        const vm::engine::Session session = vm::engine::Session::Start();
        auto table = vm::engine::Table::Open(session.TablePath("Tavik", "Tavik.DB"),
                                             [&](int attempt) -> std::optional<vm::engine::SecretBuffer> {
                                                 if (attempt > 1)
                                                     return std::nullopt;
                                                 return vm::engine::SecretBuffer(password);
                                             });
        Poster poster(*table, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
        WriteLine("ready " + std::to_string(poster.Records()));
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i)
            poster.Post(i);
        table->Close();
        WriteLine("done");
        return 0;
    } catch (const std::exception& error) {
        WriteLine(std::string("error ") + error.what());
        return 3;
    }
}
