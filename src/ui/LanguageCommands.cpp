#include "LanguageCommands.h"

#include "About.h"
#include "AccessibleNames.h"
#include "Password.h"
#include "platform/forms/TLabel.h"
#include "platform/rx/TRxLabel.h"

namespace LanguageCommands {

QObject* Target(const QString& name) {
    if (name == QLatin1String("Form1"))
        return Form1;
    if (name == QLatin1String("AboutDlgS"))
        return AboutDlgS;
    if (name.startsWith(QLatin1String("AboutDlgS.")))
        return AboutDlgS->findChild<QObject*>(name.mid(10));
    return Form1->findChild<QObject*>(name);
}

namespace {
void Write(QObject* target, Property property, const Value& value) {
    auto* control = qobject_cast<TControl*>(target);
    switch (property) {
    case Property::Caption: {
        const QString& text = std::get<QString>(value);
        if (auto* form = qobject_cast<TForm*>(target))
            form->SetCaption(text);
        else if (auto* rxLabel = qobject_cast<TRxLabel*>(target))
            rxLabel->SetCaption(text);
        else if (auto* label = qobject_cast<TLabel*>(target))
            label->SetCaption(text);
        else if (auto* item = qobject_cast<TMenuItem*>(target))
            item->SetCaption(text);
        break;
    }
    case Property::AutoSize:
        if (auto* rxLabel = qobject_cast<TRxLabel*>(target))
            rxLabel->SetAutoSize(std::get<bool>(value));
        break;
    case Property::Height: control->SetHeight(std::get<int>(value)); break;
    case Property::Top: control->SetTop(std::get<int>(value)); break;
    case Property::Left: control->SetLeft(std::get<int>(value)); break;
    case Property::Visible: control->SetVisible(std::get<bool>(value)); break;
    case Property::Hint: control->SetHint(std::get<QString>(value)); break;
    }
}
} // namespace

void Apply(Language language) {
    for (const Row* row : Steps(language))
        Write(Target(row->Control), row->Target, row->For(language));
    AccessibleNames::Apply(*Form1, language);
}

} // namespace LanguageCommands
