/*
 * Converts typed text to a 32-bit integer by hand: leading blanks, a sign, a hexadecimal prefix,
 * then digits gathered in 64 bits with a range check at each step.
 */
#include "IntegerText.h"

std::optional<std::int32_t> ParseIntegerText(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    }
    // Empty text, or a sign or prefix with nothing after it, is no number; trailing blanks are
    // refused as non-digits.
    if (i >= n)
        return std::nullopt;
    // 64 bits hold any 32-bit value times 16 plus a digit, so the check after each digit fires
    // before anything wraps.
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // "-$FFFFFFFF": bits is -1, negated to 1; "-$1" gives -1.
    if (base == 16) {
        // Hexadecimal text gives the 32-bit pattern: $FFFFFFFF is -1.
        auto bits = static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
        return static_cast<std::int32_t>(negative ? -bits : bits);
    }
    // The negative side allows one more: "-2147483648" passes, "2147483648" is refused.
    if (negative ? value > 2147483648ull : value > 2147483647ull)
        return std::nullopt;
    const auto signedValue = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(signedValue);
}
