#pragma once
// Text helpers shared by the hint box's parsing and drawing: 1-based substrings and the walk that
// cuts a display line into text pieces and font style switches.

#include "controls/HintBox.h"
#include "platform/forms/Fonts.h"

#include <QString>

#include <optional>

namespace hintbox {

// S[a..b] with 1-based inclusive positions: empty when b < a, cut at the end of S.
QString Sub(const QString& s, int a, int b);
inline int Length(const QString& s) {
    return static_cast<int>(s.size());
}

// What an inline tag does to the font style.
struct StyleSwitch {
    TFontStyle Style;
    bool On;
};
// The switch an upper-cased tag name stands for, if it is an inline tag.
std::optional<StyleSwitch> InlineTag(const QString& upperName);
TFontStyles Applied(TFontStyles styles, StyleSwitch change);

// Cuts text into pieces to draw and style switches, in order. A piece runs up to the next inline
// tag, or up to and including any other tag, which is then shown as text.
template <class OnPiece, class OnSwitch> void WalkInline(QString s, OnPiece onPiece, OnSwitch onSwitch) {
    int c = 1;
    while (!s.isEmpty()) {
        const int lt = THintBox::FindNext(s, QStringLiteral("<"), c);
        const int gt = lt == 0 ? 0 : THintBox::FindNext(s, QStringLiteral(">"), c);
        if (gt == 0) {
            onPiece(s);
            return;
        }
        if (gt < lt) {
            // A ">" before the "<" is plain text; look again after it.
            c = gt + 1;
            continue;
        }
        if (const auto change = InlineTag(Sub(s, lt + 1, gt - 1).toUpper())) {
            onPiece(Sub(s, 1, lt - 1));
            onSwitch(*change);
        } else {
            onPiece(Sub(s, 1, gt));
        }
        s = Sub(s, gt + 1, Length(s));
        c = 1;
    }
}

} // namespace hintbox
