#pragma once
// Finding a text inside record fields the way a person expects: in any letter case, for every
// alphabet, not only ASCII.

#include <string>
#include <string_view>

namespace vm::tools {

// The text with every letter in its lower-case form (Unicode simple case mapping), for comparing.
std::u32string CaseFolded(std::string_view utf8);

// True when `haystack` (UTF-8) contains `folded` (from CaseFolded) in any letter case.
bool ContainsFolded(std::string_view haystack, const std::u32string& folded);

} // namespace vm::tools
