#pragma once
// Text of the Windows Western code page (1252) as UTF-8: the old tables hold their text in it.

#include <string>
#include <string_view>

namespace vm::import {

// The replacement character for the five byte values that code page 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D). Such a byte cannot have been typed into a 1252 program, so it
// marks a damaged or foreign value; it is shown as U+FFFD rather than stopping an import whose
// every other value is sound.
inline constexpr char32_t kUndefinedCp1252 = U'\uFFFD';

// The Unicode code point of one 1252 byte.
char32_t Cp1252CodePoint(unsigned char byte);

// Every byte converted; NUL bytes are kept (callers cut fixed-width fields at the first NUL).
std::string Cp1252ToUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace vm::import
