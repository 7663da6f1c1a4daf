#pragma once
// The words of a line typed in 'shell', split as a POSIX shell splits simple words: blanks separate
// them; '...' keeps every character as it is; "..." keeps every character but a backslash before
// " \ $ or `, which stands for that character; outside quotes a backslash keeps the next character;
// a word starting with # begins a comment. No expansion of any kind: $HOME or * are plain text.

#include <string>
#include <string_view>
#include <vector>

namespace vm::tools {

// Throws UsageError for an unterminated quote or a backslash at the end of the line.
std::vector<std::string> SplitShellWords(std::string_view line);

} // namespace vm::tools
