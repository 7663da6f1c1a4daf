/*
 * Converts crash-log post lines to and from text and replays them onto table contents.
 * FormatPostLine writes a put's nullable fields as tokens, with "~" for absent ones, and writes
 * only the memo's length. ParsePostLine reads the same fields back and rebuilds the memo with
 * MemoText from the tag and that length. So a put round-trips to an equal line only when its memo
 * was produced by MemoText with the same tag.
 */
#include "CrashLog.h"

#include <sstream>

namespace proof {

std::optional<std::string> MemoText(const std::string& tag, int length) {
    if (length <= 0)
        return std::nullopt;
    std::string text;
    // Whole lines are appended until the text reaches at least the requested length, then the
    // resize cuts the last one. For tag "A", each line is 14 bytes, so length 20 builds 28 bytes
    // and keeps 20.
    for (int line = 0; static_cast<int>(text.size()) < length; ++line)
        text += tag + " memo line " + std::to_string(line) + "\n";
    text.resize(static_cast<std::size_t>(length));
    return text;
}

namespace {
std::string Token(const std::optional<std::string>& value) {
    // "~" stands for an absent value, and FromToken maps it back to nullopt.
    return value ? *value : "~";
}

std::optional<std::string> FromToken(const std::string& token) {
    if (token == "~")
        return std::nullopt;
    return token;
}
} // namespace

std::string FormatPostLine(const PostLine& line) {
    std::ostringstream out;
    out << (line.Acknowledged ? "ack " : "try ");
    if (!line.Values) {
        out << "delete " << line.Code;
        return out.str();
    }
    const vm::engine::Record& r = *line.Values;
    out << "put " << line.Code << ' ' << line.Tag.value_or("~") << ' ' << Token(r.WebSite) << ' '
        << Token(r.UserName) << ' ' << Token(r.Password) << ' ' << (r.Memo ? r.Memo->size() : 0);
    return out.str();
}

std::optional<PostLine> ParsePostLine(const std::string& text) {
    std::istringstream in(text);
    std::string kind;
    std::string operation;
    PostLine line;
    if (!(in >> kind >> operation >> line.Code))
        return std::nullopt;
    if (kind != "try" && kind != "ack")
        return std::nullopt;
    line.Acknowledged = kind == "ack";
    if (operation == "delete")
        return in.eof() || (in >> std::ws).eof() ? std::optional<PostLine>(line) : std::nullopt;
    if (operation != "put")
        return std::nullopt;
    std::string tag, site, user, password;
    int memoLength = -1;
    // The -1 default plus this check rejects negative or missing lengths. A length of 0 yields no
    // memo.
    if (!(in >> tag >> site >> user >> password >> memoLength) || memoLength < 0)
        return std::nullopt;
    line.Tag = tag;
    vm::engine::Record record;
    record.Code = line.Code;
    record.WebSite = FromToken(site);
    record.UserName = FromToken(user);
    record.Password = FromToken(password);
    record.Memo = MemoText(tag, memoLength);
    line.Values = record;
    return line;
}

void ApplyPost(TableContents& contents, const PostLine& post) {
    // A put assigns the whole record, replacing every field of any stored one.
    if (post.Values)
        contents[post.Code] = *post.Values;
    else
        contents.erase(post.Code);
}

} // namespace proof
