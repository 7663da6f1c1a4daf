#pragma once
// THintBox: a text panel that word-wraps its lines inside a box with a drop shadow, or straight on
// the parent's background. In markup mode its lines carry block tags (CENTER, RIGHT, BR and the
// closing /CENTER, /RIGHT) that cut them into aligned display lines, and inline tags (B, I, U,
// STRIKE and their closing forms) that switch the font style while the text is drawn.

#include "platform/forms/CanvasGeometry.h"
#include "platform/forms/TCustomControl.h"
#include "platform/forms/TStrings.h"

#include <functional>
#include <memory>
#include <vector>

// Alignment codes of display lines.
inline constexpr int laLeft = 0;
inline constexpr int laCenter = 1;
inline constexpr int laRight = 2;

class THintBox : public TCustomControl {
    Q_OBJECT
public:
    explicit THintBox(QWidget* AOwner = nullptr);
    ~THintBox() override;

    // A screen reader reads the box as text: its lines, one per line.
    QAccessible::Role AccessibleRole() const override { return QAccessible::StaticText; }
    QString AccessibleText() const override;

    // The inside of the box; separate from the control colour the window is erased with.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value);
    // The source text. Editing the list in place neither re-parses nor repaints.
    TStrings* Lines() const { return FLines.get(); }
    // Copies value's strings (null counts as empty), re-parses in markup mode and repaints, even
    // when nothing changed.
    void SetLines(const TStrings* value);
    int ShadowSize() const { return FShadowSize; }
    // Grows or shrinks the control by the change, so that the box keeps its size; negative values
    // are ignored.
    void SetShadowSize(int value);
    bool HTMLFormatting() const { return FHTMLFormatting; }
    void SetHTMLFormatting(bool value);
    bool DrawHintBox() const { return FDrawHintBox; }
    void SetHintBox(bool value);

    // The display lines cut from Lines and one alignment code for each; both null until markup is
    // first parsed.
    const TStringList* DisplayLines() const { return FDisplayLines.get(); }
    const std::vector<int>* LineAligns() const { return FLineAligns.get(); }

    // Re-parses in markup mode, then repaints.
    void Update() override;

    // True when the line is nothing but tags set back to back, at least one of them inline.
    virtual bool OnlyContainsTags(QString line);
    // Rebuilds the display lines and their alignments from Lines.
    virtual void Parse();
    // Appends the display lines of one source line, with their alignment codes.
    virtual void ParseLine(QString line);
    // 1-based position of the first occurrence of pattern at or after start (positions below 1
    // count as 1), or 0.
    static int FindNext(const QString& source, const QString& pattern, int start);

    // Width of the text as TextOutEx draws it and the greatest height of its pieces; leaves the
    // canvas font style as it was.
    TSize TextExtentEx(const QString& text);
    // Draws the text from (x, y), switching the canvas font style at its inline tags; the style
    // the last tags set stays on.
    void TextOutEx(int x, int y, const QString& text);
    // The text's extent with tabs expanded at the default stops, each dimension in 16 bits.
    TSize GetTextExtentRH(const QString& text);

protected:
    void Paint() override;
    void DrawBox();
    void DrawBoxEx();

private:
    using RowDrawer = std::function<void(const QString& rowText, int candidateHeight, int row)>;
    struct WrapEnd {
        bool PaintEnded;
        QString Rest;
        int LastHeight;
    };

    // Shadow and box (or the background fill); returns the text rectangle before the inset.
    TRect DrawFrame();
    // Word-wraps a line: hands every row that had to be cut to drawRow and returns the rest, which
    // the caller draws by its own rule, or reports that a cut row found no room and the paint ends.
    WrapEnd WrapLine(const QString& line, int usableWidth, const TRect& r, int& row,
                     const RowDrawer& drawRow);
    void EnsureDisplayLists();
    void ApplyInlineTags(const QString& text);

    TColor FColor;
    TColor FShadowColor;
    std::unique_ptr<TStringList> FLines;
    int FShadowSize;
    bool FHTMLFormatting;
    bool FDrawHintBox;
    std::unique_ptr<std::vector<int>> FLineAligns;
    std::unique_ptr<TStringList> FDisplayLines;
};

// Puts THintBox on the "Samples" page of the component palette (design time only).
void Register();
