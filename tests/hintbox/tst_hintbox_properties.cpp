// THintBox construction, property setters and their repaint rules, and its palette registration.

#include "controls/HintBox.h"
#include "platform/forms/ComponentRegistry.h"

#include <QtTest>

#include <functional>

namespace {
// What the box looked like when a paint ran, to show that setters store before they paint.
struct State {
    // A snapshot of every property the setters can change, taken during a paint.
    int Width, Height, ShadowSize;
    TColor Color, ShadowColor;
    bool Markup, DrawBox;
    QStringList Lines;
    friend bool operator==(const State&, const State&) = default;
};

State StateOf(const THintBox& box) {
    return {box.Width(),       box.Height(),         box.ShadowSize(),  box.Color(),
            box.ShadowColor(), box.HTMLFormatting(), box.DrawHintBox(), box.Lines()->ToStringList()};
}

// Records the state seen at each paint, then calls the base Paint so that PaintCount still counts
// it.
class ObservedHintBox : public THintBox {
public:
    using THintBox::THintBox;
    QList<State> Seen;

protected:
    void Paint() override {
        Seen.append(StateOf(*this));
        THintBox::Paint();
    }
};

// A change made to a box in a repaint-rule case.
using Action = std::function<void(THintBox&)>;
} // namespace

// QtTest needs a registered metatype to use Action as a data column.
Q_DECLARE_METATYPE(Action)

class TestHintBoxProperties : public QObject {
    Q_OBJECT
private slots:
    // Before any parse the display and alignment lists do not exist, and no paint has run yet.
    void constructorDefaults() {
        QWidget owner;
        THintBox box(&owner);
        QCOMPARE(box.parentWidget(), &owner);
        QCOMPARE(box.Color(), clInfoBk);
        QCOMPARE(box.ShadowColor(), clGray);
        QCOMPARE(box.ShadowSize(), 4);
        QVERIFY(box.HTMLFormatting());
        QVERIFY(box.DrawHintBox());
        QCOMPARE(box.Width(), 200);
        QCOMPARE(box.Height(), 200);
        QVERIFY(box.Lines());
        QCOMPARE(box.Lines()->Count(), 0);
        QVERIFY(!box.DisplayLines());
        QVERIFY(!box.LineAligns());
        QCOMPARE(box.PaintCount(), 0);
        QVERIFY(box.Enabled());
        QCOMPARE(box.Font().Color(), clWindowText);
    }

    // A setter paints once, synchronously, when it changes a value. The same value, or a negative
    // shadow size, causes no paint. SetLines always paints, even with identical text, while
    // editing Lines() in place does not paint.
    void settersRepaintAtOnceOnlyWhenTheyMust_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("paints");
        const auto row = [](const char* name, bool paints, Action action) {
            QTest::newRow(name) << action << paints;
        };
        row("SetColor, same value", false, [](THintBox& b) { b.SetColor(clInfoBk); });
        row("SetColor, new value", true, [](THintBox& b) { b.SetColor(clRed); });
        row("SetShadowColor, same value", false, [](THintBox& b) { b.SetShadowColor(clGray); });
        row("SetShadowColor, new value", true, [](THintBox& b) { b.SetShadowColor(clBlue); });
        row("SetShadowSize, same value", false, [](THintBox& b) { b.SetShadowSize(4); });
        row("SetShadowSize, larger", true, [](THintBox& b) { b.SetShadowSize(6); });
        row("SetShadowSize, 0", true, [](THintBox& b) { b.SetShadowSize(0); });
        row("SetShadowSize, negative", false, [](THintBox& b) { b.SetShadowSize(-1); });
        row("SetHTMLFormatting, same value", false, [](THintBox& b) { b.SetHTMLFormatting(true); });
        row("SetHTMLFormatting, new value", true, [](THintBox& b) { b.SetHTMLFormatting(false); });
        row("SetHintBox, same value", false, [](THintBox& b) { b.SetHintBox(true); });
        row("SetHintBox, new value", true, [](THintBox& b) { b.SetHintBox(false); });
        row("SetLines, same text", true, [](THintBox& b) {
            TStringList same(b.Lines()->ToStringList());
            b.SetLines(&same);
        });
        row("SetLines, new text", true, [](THintBox& b) {
            TStringList other(QStringList{"other"});
            b.SetLines(&other);
        });
        row("Update", true, [](THintBox& b) { b.Update(); });
        row("Lines edited in place", false, [](THintBox& b) { b.Lines()->Add("added"); });
        // The erase colour belongs to the platform control, which only schedules a paint.
        row("control colour", false, [](THintBox& b) { b.TCustomControl::SetColor(clRed); });
    }
    // The window is shown, the first paint is awaited and pending events are flushed, so the
    // counts taken before the action are stable.
    void settersRepaintAtOnceOnlyWhenTheyMust() {
        QFETCH(Action, action);
        QFETCH(bool, paints);
        QWidget window;
        window.resize(300, 300);
        auto* box = new ObservedHintBox(&window);
        TStringList text(QStringList{"some text"});
        box->SetLines(&text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(box->PaintCount() > 0);
        QCoreApplication::processEvents();
        const int paintsBefore = box->PaintCount();
        const qsizetype seenBefore = box->Seen.size();

        action(*box);

        // Counted before any event is processed: only a synchronous paint shows here.
        QCOMPARE(box->PaintCount() - paintsBefore, paints ? 1 : 0);
        QCOMPARE(box->Seen.size() - seenBefore, paints ? 1 : 0);
        // The state seen inside the paint equals the state afterwards, which proves the setter
        // stored the value before it painted.
        if (paints)
            QVERIFY(box->Seen.last() == StateOf(*box));
    }

    // Width and height change by the difference in shadow size while Left and Top stay put. For
    // example, 4 to 6 gives 200+2=202, and 4 to 0 gives 200−4=196.
    void shadowSizeResizesTheControl_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("shadow");
        QTest::newRow("4 to 6 grows by 2") << 6 << 202 << 6;
        QTest::newRow("4 to 0 shrinks by 4") << 0 << 196 << 0;
        QTest::newRow("same value") << 4 << 200 << 4;
        QTest::newRow("negative ignored") << -1 << 200 << 4;
    }
    void shadowSizeResizesTheControl() {
        QFETCH(int, value);
        QFETCH(int, size);
        QFETCH(int, shadow);
        THintBox box;
        box.SetBounds(10, 20, 200, 200);
        box.SetShadowSize(value);
        QCOMPARE(box.ShadowSize(), shadow);
        QCOMPARE(box.Width(), size);
        QCOMPARE(box.Height(), size);
        QCOMPARE(box.Left(), 10);
        QCOMPARE(box.Top(), 20);
    }

    // SetLines copies the text into the box's own list. The Lines() pointer stays the same, and
    // later changes to the source never reach the box. Passing the box's own list keeps its
    // contents, and nullptr empties it.
    void setLinesKeepsItsOwnCopy() {
        THintBox box;
        TStrings* own = box.Lines();
        TStringList source(QStringList{"a", "", " b "});
        box.SetLines(&source);
        QCOMPARE(box.Lines(), own);
        QCOMPARE(box.Lines()->ToStringList(), QStringList({"a", "", " b "}));
        source.SetStrings(0, "changed");
        source.Clear();
        QCOMPARE(box.Lines()->ToStringList(), QStringList({"a", "", " b "}));
        box.SetLines(box.Lines());
        QCOMPARE(box.Lines()->ToStringList(), QStringList({"a", "", " b "}));
        box.SetLines(nullptr);
        QCOMPARE(box.Lines()->Count(), 0);
    }

    // The registry is global, so this test expects nothing earlier in the process to have
    // registered THintBox. Two Register calls still leave a single entry. Create builds the
    // control with the given owner as its parent, and an unknown name gives null and an empty
    // page.
    void registerPutsTheClassOnTheSamplesPage() {
        ComponentRegistry& registry = ComponentRegistry::Global();
        QVERIFY(!registry.IsRegistered("THintBox"));
        Register();
        Register();
        QCOMPARE(registry.PageOf("THintBox"), QString("Samples"));
        QCOMPARE(registry.ClassesOn("Samples"), QStringList{"THintBox"});
        QWidget owner;
        QWidget* made = registry.Create("THintBox", &owner);
        auto* box = qobject_cast<THintBox*>(made);
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), &owner);
        QCOMPARE(box->ShadowSize(), 4);
        QVERIFY(!registry.Create("TNoSuchControl", &owner));
        QCOMPARE(registry.PageOf("TNoSuchControl"), QString());
    }
};

QTEST_MAIN(TestHintBoxProperties)
#include "tst_hintbox_properties.moc"
