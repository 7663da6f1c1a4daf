#include "RandomPosts.h"

namespace proof {

std::optional<std::string> RandomPosts::MaybeText(const std::string& text) {
    return FRandom() % 8 == 0 ? std::nullopt : std::optional<std::string>(text);
}

PostLine RandomPosts::NewValues(std::int32_t code, const std::string& tag) {
    static constexpr char kLetters[] = "abcxyzABCXYZ";
    std::string site;
    site += kLetters[FRandom() % 12];
    site += kLetters[FRandom() % 12];
    PostLine line;
    line.Code = code;
    line.Tag = tag;
    vm::engine::Record record;
    record.Code = code;
    record.WebSite = MaybeText(site + "-" + tag);
    record.UserName = MaybeText("u-" + tag);
    record.Password = MaybeText("p-" + tag);
    const int memoLength = FRandom() % 4 == 0 ? 0 : static_cast<int>(FRandom() % FMaxMemo) + 1;
    record.Memo = MemoText(tag, memoLength);
    line.Values = record;
    return line;
}

} // namespace proof
