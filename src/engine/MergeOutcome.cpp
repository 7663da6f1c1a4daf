#include "Table.h"

#include <unordered_map>

namespace vm::engine {

void MergeOutcome::CollapseMoves() {
    std::vector<Renumbering> collapsed;
    std::unordered_map<std::int64_t, std::size_t> first; // a record's entry in `collapsed`
    for (Renumbering& move : Renumbered) {
        const auto [at, isNew] = first.try_emplace(move.Record, collapsed.size());
        if (isNew) {
            collapsed.push_back(std::move(move));
            continue;
        }
        Renumbering& earlier = collapsed[at->second];
        earlier.To = move.To;
        if (!move.WebSite.empty())
            earlier.WebSite = std::move(move.WebSite);
    }
    std::erase_if(collapsed, [](const Renumbering& move) { return move.From == move.To; });
    Renumbered = std::move(collapsed);
}

void MergeOutcome::Add(const MergeOutcome& other) {
    Added += other.Added;
    Updated += other.Updated;
    Deleted += other.Deleted;
    ConflictsKept += other.ConflictsKept;
    HistoryJoined += other.HistoryJoined;
    Renumbered.insert(Renumbered.end(), other.Renumbered.begin(), other.Renumbered.end());
    CollapseMoves();
}

} // namespace vm::engine
