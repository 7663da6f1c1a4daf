#pragma once
// The random source of the crash writers: the same seed gives the same choices and the same values,
// so a run can be replayed. Values make a record's place in the index random (the website), leave a
// field empty now and then, and give some memos several pages of the table file.

#include "CrashLog.h"

#include <cstdint>
#include <random>
#include <string>

namespace proof {

class RandomPosts {
public:
    RandomPosts(unsigned seed, int maxMemo) : FRandom(seed), FMaxMemo(maxMemo) {}

    // The next number of the sequence, for the writer's own choices.
    unsigned Next() { return FRandom(); }
    // New values for every field of record `code`; `tag` marks them as this post's.
    PostLine NewValues(std::int32_t code, const std::string& tag);

private:
    std::optional<std::string> MaybeText(const std::string& text);

    std::mt19937 FRandom;
    int FMaxMemo;
};

} // namespace proof
