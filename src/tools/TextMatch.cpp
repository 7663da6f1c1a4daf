#include "TextMatch.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace vm::tools {

namespace {

// The C library's full Unicode case table lives in its UTF-8 locale; the process's own locale is
// left alone.
locale_t UnicodeLocale() {
    static const locale_t locale = [] {
        locale_t found = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return found ? found : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

// Decodes well-formed UTF-8 (as the table holds); a stray byte stands for itself.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (length == 1 || i + length > text.size()) {
        ++i;
        return lead;
    }
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return cp;
}

} // namespace

std::u32string CaseFolded(std::string_view utf8) {
    std::u32string folded;
    folded.reserve(utf8.size());
    const locale_t locale = UnicodeLocale();
    for (std::size_t i = 0; i < utf8.size();)
        folded.push_back(static_cast<char32_t>(::towlower_l(static_cast<wint_t>(NextCodePoint(utf8, i)), locale)));
    return folded;
}

bool ContainsFolded(std::string_view haystack, const std::u32string& folded) {
    if (folded.empty())
        return true;
    return CaseFolded(haystack).find(folded) != std::u32string::npos;
}

} // namespace vm::tools
