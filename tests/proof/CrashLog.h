#pragma once
// The crash writer's log: a line before each post it starts ("try") and after each post that
// returned ("ack"). A record's memo is rebuilt from a tag and a length, so a line stays short while
// the memo spans several table pages.
//   try put CODE TAG SITE USER PASS MEMOLENGTH     (an insert or an edit; "~" is NULL, length 0 too)
//   ack put CODE TAG SITE USER PASS MEMOLENGTH
//   try delete CODE
//   ack delete CODE

#include "TableContents.h"

#include <optional>
#include <string>

namespace proof {

struct PostLine {
    bool Acknowledged = false; // "ack" rather than "try"
    std::int32_t Code = 0;
    std::optional<std::string> Tag;           // a put's tag; none for a delete
    std::optional<vm::engine::Record> Values; // the record after a put; none for a delete

    bool operator==(const PostLine&) const = default;
};

// Text of `length` bytes made of lines naming the tag (empty length: none).
std::optional<std::string> MemoText(const std::string& tag, int length);

std::string FormatPostLine(const PostLine& line);
// std::nullopt for anything that is not a well-formed post line.
std::optional<PostLine> ParsePostLine(const std::string& text);

// The table after the post: a put stores its values, a delete removes the record.
void ApplyPost(TableContents& contents, const PostLine& post);

} // namespace proof
