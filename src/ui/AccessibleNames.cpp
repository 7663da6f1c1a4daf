#include "AccessibleNames.h"

#include "Password.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBMemo.h"
#include "platform/forms/TEdit.h"
#include "platform/rx/TRxLabel.h"
#include "platform/rx/TRxSwitch.h"

namespace AccessibleNames {

namespace {
// A caption as it is spoken: no access-key marker, no closing colon, single blanks.
QString Spoken(const QString& caption) {
    QString text = caption;
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QString SwitchName(Language language) {
    switch (language) {
    case Language::Spanish: return QStringLiteral("Buscar sitio");
    case Language::French: return QStringLiteral("Rechercher le site");
    case Language::English: break;
    }
    return QStringLiteral("Search website");
}
} // namespace

void Apply(TForm1& window, Language language) {
    const std::pair<QWidget*, TRxLabel*> fields[] = {
        {window.DBEdit1, window.RxLabel1}, {window.DBEdit2, window.RxLabel2}, {window.DBEdit3, window.RxLabel3},
        {window.DBEdit4, window.RxLabel4}, {window.DBMemo1, window.RxLabel7}, {window.Edit1, window.RxLabel8},
    };
    for (const auto& [control, label] : fields)
        control->setAccessibleName(Spoken(label->Caption()));
    window.RxSwitch1->setAccessibleName(SwitchName(language));
}

} // namespace AccessibleNames
