// Cutting the source lines into display lines at the block tags.

#include "HintBox.h"

#include "HintBoxText.h"

using hintbox::Length;
using hintbox::Sub;

namespace {
// Drops every leading character with code 32 or less, so text after a block tag starts at its
// first visible character.
QString WithoutLeadingControls(const QString& s) {
    qsizetype n = 0;
    while (n < s.size() && s[n].unicode() <= 32)
        ++n;
    return s.mid(n);
}
} // namespace

int THintBox::FindNext(const QString& source, const QString& pattern, int start) {
    if (start < 1)
        start = 1;
    if (start > Length(source))
        return 0;
    // Only a whole occurrence counts: one cut short by the end of the source is none.
    return static_cast<int>(source.indexOf(pattern, start - 1)) + 1;
}

// Creates both lists together, so FLineAligns is set whenever FDisplayLines is; Parse and
// DrawBoxEx rely on that, with one alignment per display line.
void THintBox::EnsureDisplayLists() {
    if (FDisplayLines)
        return;
    FDisplayLines = std::make_unique<TStringList>();
    FLineAligns = std::make_unique<std::vector<int>>();
}

void THintBox::Parse() {
    if (FDisplayLines) {
        FDisplayLines->Clear();
        FLineAligns->clear();
    } else {
        EnsureDisplayLists();
    }
    for (int k = 0; k < FLines->Count(); ++k)
        ParseLine(FLines->Strings(k));
}

// Example: '<CENTER>Title</CENTER>rest' gives 'Title' centred, then 'rest' left-aligned. The
// opener adds no line since nothing stands before it, and the closer appends the text before it.
void THintBox::ParseLine(QString line) {
    EnsureDisplayLists();
    const auto append = [this](const QString& text, int align) {
        FDisplayLines->Add(text);
        FLineAligns->push_back(align);
    };
    QString s = std::move(line);
    int c = 1;
    // Every source line starts left-aligned: nothing carries over from the line before.
    int pending = laLeft;
    int opened = laLeft;
    for (;;) {
        if (s.isEmpty()) {
            append(s, pending);
            return;
        }
        const int lt = FindNext(s, QStringLiteral("<"), c);
        // The '>' is searched from c, not from the '<', so a stray '>' standing before the tag is
        // found first and skipped below.
        const int gt = lt == 0 ? 0 : FindNext(s, QStringLiteral(">"), c);
        if (gt == 0) {
            append(s, pending);
            return;
        }
        if (gt < lt) {
            c = gt + 1;
            continue;
        }
        const QString name = Sub(s, lt + 1, gt - 1).toUpper();
        const QString before = Sub(s, 1, lt - 1);
        bool closing = false;
        if (name == u"CENTER" || name == u"RIGHT") {
            if (lt > 1)
                append(before, pending);
            pending = opened = name == u"CENTER" ? laCenter : laRight;
        } else if (name == u"BR") {
            append(before, pending);
        } else if (name == u"/CENTER" || name == u"/RIGHT") {
            append(before, opened);
            pending = laLeft;
            closing = true;
        } else {
            // Inline and unknown tags stay in the text for the drawing to deal with.
            c = lt + 1;
            continue;
        }
        s = WithoutLeadingControls(Sub(s, gt + 1, Length(s)));
        c = 1;
        // A closing tag at the end of the line adds nothing more. A line ending in an opener or BR
        // goes round again and appends an empty display line, so 'a<BR>' gives 'a' and ''.
        if (closing && s.isEmpty())
            return;
    }
}

// Each tag must begin exactly where the previous one ended: '<B><I>' is true, '<CENTER>' is false
// as it holds no inline tag, and an empty line is false.
bool THintBox::OnlyContainsTags(QString line) {
    bool result = false;
    QString s = std::move(line);
    while (!s.isEmpty()) {
        if (s[0] != u'<')
            return false;
        const int gt = FindNext(s, QStringLiteral(">"), 1);
        if (gt == 0)
            return false;
        if (hintbox::InlineTag(Sub(s, 2, gt - 1).toUpper()))
            result = true;
        s = Sub(s, gt + 1, Length(s));
    }
    return result;
}
