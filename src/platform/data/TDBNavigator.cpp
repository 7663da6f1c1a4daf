/*
 * Draws a row of picture buttons that drive a table through its data source: each click calls the
 * matching table operation, and the source calls DataChanged and StateChanged so UpdateButtons
 * enables only what the table's state allows. The navigator registers itself as a link with its
 * source and unregisters when the source is replaced or the navigator is destroyed. Button
 * pictures come from resources, with the colour of the bottom-left pixel masked out.
 */
#include "TDBNavigator.h"

#include "TTable.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/TApplication.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <QIcon>

namespace {
// A button picture holds two frames side by side: enabled, then disabled.
QIcon Glyph(const QString& name) {
    // A missing resource gives an empty icon: the button then has no picture but still works.
    const QImage picture(QStringLiteral(":/velmoran/nav-%1.xpm").arg(name));
    if (picture.isNull())
        return {};
    // The colour of the bottom-left pixel is see-through.
    const QRgb seeThrough = picture.pixel(0, picture.height() - 1);
    const auto masked = [seeThrough](const QImage& frame) {
        QPixmap pixmap = QPixmap::fromImage(frame);
        pixmap.setMask(QBitmap::fromImage(frame.createMaskFromColor(seeThrough, Qt::MaskInColor)));
        return pixmap;
    };
    QIcon icon;
    // A 32x16 picture splits into two 16x16 frames; a narrower one, say 16x16, becomes the only
    // pixmap, and Qt derives the disabled look from it.
    if (picture.width() >= 2 * picture.height()) {
        const int frame = picture.width() / 2;
        icon.addPixmap(masked(picture.copy(0, 0, frame, picture.height())), QIcon::Normal);
        icon.addPixmap(masked(picture.copy(frame, 0, frame, picture.height())), QIcon::Disabled);
    } else {
        icon.addPixmap(masked(picture));
    }
    return icon;
}

// Indexed by TNavigateBtn: the constructor casts each index to a button and names it from this
// table, so the order must match.
const char* const kGlyphNames[] = {"first", "prior", "next", "last", "insert",
                                   "delete", "edit", "post", "cancel", "refresh"};
}

TDBNavigator::TDBNavigator(QWidget* parent) : TControl(parent) {
    for (int i = 0; i < kButtonCount; ++i) {
        auto which = static_cast<TNavigateBtn>(i);
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(kGlyphNames[i]));
        // Clicking a button then leaves keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(DefaultHint(which));
        // A screen reader names the glyph-only button by its hint.
        button->setAccessibleName(DefaultHint(which));
        button->setIcon(Glyph(QLatin1String(kGlyphNames[i])));
        // Holding Prior or Next steps again after kRepeatDelayMs, then every kRepeatIntervalMs.
        if (which == nbPrior || which == nbNext) {
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(kRepeatDelayMs);
            button->setAutoRepeatInterval(kRepeatIntervalMs);
        }
        // Each lambda captures its own action by value, so each button calls BtnClick with its own
        // action.
        connect(button, &QPushButton::clicked, this, [this, which] { Guarded([&] { BtnClick(which); }); });
        FButtons[i] = button;
    }
    LayoutButtons();
    UpdateButtons();
}

// Unlinking keeps the source from calling back into a navigator that is gone.
TDBNavigator::~TDBNavigator() {
    if (FDataSource)
        FDataSource->RemoveLink(this);
}

QString TDBNavigator::DefaultHint(TNavigateBtn which) {
    switch (which) {
    case nbFirst: return QStringLiteral("First record");
    case nbPrior: return QStringLiteral("Prior record");
    case nbNext: return QStringLiteral("Next record");
    case nbLast: return QStringLiteral("Last record");
    case nbInsert: return QStringLiteral("Insert record");
    case nbDelete: return QStringLiteral("Delete record");
    case nbEdit: return QStringLiteral("Edit record");
    case nbPost: return QStringLiteral("Post edit");
    case nbCancel: return QStringLiteral("Cancel edit");
    case nbRefresh: return QStringLiteral("Refresh data");
    }
    return {};
}

// The old source is unlinked before the new one is linked, so only the current source calls back;
// a null source leaves every button disabled.
void TDBNavigator::SetDataSource(TDataSource* source) {
    if (FDataSource)
        FDataSource->RemoveLink(this);
    FDataSource = source;
    if (FDataSource)
        FDataSource->AddLink(this);
    UpdateButtons();
}

void TDBNavigator::resizeEvent(QResizeEvent*) { LayoutButtons(); }

// With a width of 103 and 10 buttons: base 10, extra 3, so the first three are 11 pixels wide and
// the rest 10.
void TDBNavigator::LayoutButtons() {
    // Equal widths, the spare pixels given to the buttons from the left.
    const int base = width() / kButtonCount;
    int extra = width() % kButtonCount;
    int x = 0;
    for (QPushButton* button : FButtons) {
        // extra is decremented after the test, so exactly `extra` buttons get the additional
        // pixel.
        const int w = base + (extra-- > 0 ? 1 : 0);
        button->setGeometry(x, 0, w, height());
        x += w;
    }
}

void TDBNavigator::DataChanged(TField*) { UpdateButtons(); }
void TDBNavigator::StateChanged() { UpdateButtons(); }

// Without an active table every flag is false, so every button is disabled.
void TDBNavigator::UpdateButtons() {
    const TTable* table = FDataSource ? FDataSource->DataSet() : nullptr;
    const bool active = table && table->Active();
    const bool canModify = active && table->CanModify();
    const bool pending = active && table->Pending();
    const bool bof = active && table->Bof();
    const bool eof = active && table->Eof();
    FButtons[nbFirst]->setEnabled(active && !bof);
    FButtons[nbPrior]->setEnabled(active && !bof);
    FButtons[nbNext]->setEnabled(active && !eof);
    FButtons[nbLast]->setEnabled(active && !eof);
    FButtons[nbInsert]->setEnabled(canModify);
    FButtons[nbDelete]->setEnabled(canModify && !(bof && eof));
    // Edit is offered only while nothing is Pending; Post and Cancel only while something is.
    FButtons[nbEdit]->setEnabled(canModify && !pending);
    FButtons[nbPost]->setEnabled(canModify && pending);
    FButtons[nbCancel]->setEnabled(canModify && pending);
    FButtons[nbRefresh]->setEnabled(canModify);
}

void TDBNavigator::BtnClick(TNavigateBtn which) {
    TTable* table = FDataSource ? FDataSource->DataSet() : nullptr;
    // Checked again here, apart from the enabled state, so a click with no active table does
    // nothing.
    if (!table || !table->Active())
        return;
    switch (which) {
    case nbFirst: table->First(); break;
    case nbPrior: table->Prior(); break;
    case nbNext: table->Next(); break;
    case nbLast: table->Last(); break;
    case nbInsert: table->Insert(); break;
    case nbDelete:
        // With FConfirmDelete unset the record is deleted at once; set, only after the user
        // confirms.
        if (!FConfirmDelete || CurrentDialogs().Confirm(QStringLiteral("Confirm"), QStringLiteral("Delete record?")))
            table->Delete();
        break;
    case nbEdit: table->Edit(); break;
    case nbPost: table->Post(); break;
    case nbCancel: table->Cancel(); break;
    case nbRefresh: table->Refresh(); break;
    }
}
