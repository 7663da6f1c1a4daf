#pragma once
// The integer conversion of typed text: optional blanks, an optional sign, then decimal digits, or a
// "$", "0x" or "x" prefix (either letter case) for hexadecimal; 32-bit signed range.

#include <QString>
#include <cstdint>
#include <optional>

std::optional<std::int32_t> ParseIntegerText(const QString& text);
