#include "TextMatch.h"

#include "engine/Utf8.h"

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

} // namespace

std::u32string CaseFolded(std::string_view utf8) {
    std::u32string folded;
    folded.reserve(utf8.size());
    const locale_t locale = UnicodeLocale();
    for (std::size_t i = 0; i < utf8.size();) {
        // The table holds well-formed text; a stray byte of anything else stands for itself.
        const std::optional<char32_t> decoded = engine::DecodeCodePoint(utf8, i);
        const char32_t cp = decoded ? *decoded : static_cast<unsigned char>(utf8[i++]);
        folded.push_back(static_cast<char32_t>(::towlower_l(static_cast<wint_t>(cp), locale)));
    }
    return folded;
}

bool ContainsFolded(std::string_view haystack, const std::u32string& folded) {
    if (folded.empty())
        return true;
    return CaseFolded(haystack).find(folded) != std::u32string::npos;
}

} // namespace vm::tools
