#pragma once
// The one UTF-8 decoder of the engine, its readers and the tool: is a text well formed, how many
// characters it has, where the first N end, which character starts at a place, which character
// would break a line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vm::engine {

// The character (code point) that starts at `at`, moving `at` past it; std::nullopt, with `at`
// unmoved, when the bytes there are not a well-formed one (see ValidCodePointCount).
std::optional<char32_t> DecodeCodePoint(std::string_view text, std::size_t& at);

// Characters (code points) of well-formed UTF-8: shortest forms only, no surrogates, nothing
// above U+10FFFF; std::nullopt for anything else.
std::optional<std::size_t> ValidCodePointCount(std::string_view text);

inline bool IsValidUtf8(std::string_view text) {
    return ValidCodePointCount(text).has_value();
}

// The first character that breaks or hides a line of a text file: a C0 or C1 control, DEL, or the
// line and paragraph separators U+2028 and U+2029; std::nullopt when there is none. Bytes that are
// not well-formed UTF-8 are passed over (a file name need not be UTF-8).
std::optional<char32_t> FirstLineBreakingCharacter(std::string_view text);

// "U+0085": how a message names a character that cannot be shown.
std::string CodePointName(char32_t cp);

// Characters of text already known to be well formed (no check, so it is cheap).
std::size_t CodePointCount(std::string_view text);

// The leading `count` characters of well-formed UTF-8 text (all of it when shorter).
std::string_view FirstCodePoints(std::string_view text, std::size_t count);

} // namespace vm::engine
