/*
 * Implements the 1-based substring and the tag-to-font-style helpers that the hint box's parsing
 * and drawing share.
 */
#include "HintBoxText.h"

namespace hintbox {

// Sub('abcdef', 2, 4) is 'bcd'; a is raised to 1 and b is cut to the length, so Sub('abc', 0, 9)
// is 'abc'.
QString Sub(const QString& s, int a, int b) {
    if (a < 1)
        a = 1;
    if (b > Length(s))
        b = Length(s);
    if (b < a)
        return {};
    return s.mid(a - 1, b - a + 1);
}

std::optional<StyleSwitch> InlineTag(const QString& upperName) {
    struct Tag {
        const char16_t* Name;
        TFontStyle Style;
    };
    static constexpr Tag tags[] = {{u"B", TFontStyle::fsBold},
                                   {u"I", TFontStyle::fsItalic},
                                   {u"U", TFontStyle::fsUnderline},
                                   {u"STRIKE", TFontStyle::fsStrikeOut}};
    const bool closing = upperName.startsWith(u'/');
    const QStringView name = closing ? QStringView(upperName).mid(1) : QStringView(upperName);
    for (const Tag& tag : tags)
        if (name == QStringView(tag.Name))
            return StyleSwitch{tag.Style, !closing};
    return std::nullopt;
}

// The style's enum value itself serves as the bit, set when the switch turns it on and cleared
// when it turns it off.
TFontStyles Applied(TFontStyles styles, StyleSwitch change) {
    const int bit = static_cast<int>(change.Style);
    return change.On ? (styles | bit) : (styles & ~bit);
}

} // namespace hintbox
