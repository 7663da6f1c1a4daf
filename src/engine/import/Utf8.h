#pragma once
// The few UTF-8 facts an import needs: is the text well formed, how many characters, cut after N.

#include <cstddef>
#include <string_view>

namespace vm::engine::import {

// True for well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Characters (code points) of well-formed UTF-8 text.
std::size_t CodePointCount(std::string_view text);

// The leading `count` characters of well-formed UTF-8 text (all of it when shorter).
std::string_view FirstCodePoints(std::string_view text, std::size_t count);

} // namespace vm::engine::import
