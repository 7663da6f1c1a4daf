// The captions of every language, as one table that all three commands run.

#include "LanguageCommands.h"

namespace LanguageCommands {

namespace {
QString S(const char* utf8) { return QString::fromUtf8(utf8); }
const Value kSkip = Skip{};
} // namespace

const Value& Row::For(Language language) const {
    switch (language) {
    case Language::English: return English;
    case Language::Spanish: return Spanish;
    case Language::French: return French;
    }
    return English;
}

const std::vector<Row>& Table() {
    using P = Property;
    static const std::vector<Row> rows = {
        {S("Form1"), P::Caption, S("Velmoran"), S("Velmoran"), S("Velmoran")},
        {S("RxLabel1"), P::AutoSize, false, false, false},
        {S("RxLabel1"), P::Height, 28, 28, 28},
        {S("RxLabel1"), P::Caption, S("Code:"), S("Cifra:"), S("Code:")},
        {S("RxLabel2"), P::AutoSize, false, false, false},
        {S("RxLabel2"), P::Height, 28, 28, 28},
        {S("RxLabel2"), P::Caption, S("Website:"), S("Dirección:"), S("Emplacement:")},
        {S("RxLabel3"), P::AutoSize, false, false, false},
        {S("RxLabel3"), P::Height, 28, 28, 28},
        {S("RxLabel3"), P::Caption, S("UserName:"), S("Usuario:"), S("Utilisateur:")},
        {S("RxLabel4"), P::AutoSize, false, false, false},
        {S("RxLabel4"), P::Height, 28, 28, 28},
        {S("RxLabel4"), P::Caption, S("Password:"), S("Contraseña:"), S("Mot de passe:")},
        {S("RxLabel5"), P::AutoSize, true, true, true},
        {S("RxLabel5"), P::Top, kSkip, kSkip, 1},
        {S("RxLabel5"), P::Caption, S("Velmoran"), S("Datos de contraseña"), S("Données du Mot")},
        {S("RxLabel6"), P::AutoSize, false, true, true},
        {S("RxLabel6"), P::Caption, S("by Tolvane"), S("por Tolvane"), S("par Tolvane")},
        {S("RxLabel7"), P::AutoSize, false, false, false},
        {S("RxLabel7"), P::Height, 28, 28, 28},
        {S("RxLabel7"), P::Caption, S("Memo:"), S("Bloc:"), S("Mémo:")},
        {S("RxLabel8"), P::AutoSize, true, true, true},
        {S("RxLabel8"), P::Caption, S("Website Name Search"), S("Búsqueda de sitio"), S("Recherche de website")},
        {S("RxLabel9"), P::Top, kSkip, kSkip, 38},
        {S("RxLabel9"), P::Visible, false, false, true},
        {S("SecretPanel1"), P::Hint, S("Enter website (case sensitive)\nname and click button."),
         S("Para escribir el nombre\ndel sitio, importa mayúscula/minúscula"),
         S("L'écriture de nom de \nemplacement est cas sensible.")},
        {S("MenuA"), P::Caption, S("&File"), S("&Orden"), S("&Dossier")},
        {S("HelpA"), P::Caption, S("&Help"), S("&Ayuda"), S("&Aide")},
        {S("HelpB"), P::Caption, S("H&ints"), S("&Inglés"), S("&An&glais")},
        {S("HelpB1"), P::Caption, S("&Pista"), S("&Pista"), S("&Espagnol")},
        {S("HelpC"), P::Caption, S("&About"), S("A&utor"), S("A&uteur")},
        {S("English1"), P::Caption, S("&English"), S("I&nglés"), S("A&nglais")},
        {S("Idioma1"), P::Caption, S("&Idioma"), S("&Idioma"), S("E&spagnol")},
        {S("Francais1"), P::Caption, S("F&rançes"), S("F&rancés"), S("F&rançes")},
        {S("Close1"), P::Caption, S("&Close"), S("&Cerrar"), S("&Fin")},
        {S("AboutDlgS"), P::Caption, S("Velmoran"), S("Velmoran"), S("Velmoran")},
        {S("AboutDlgS.Label3"), P::Caption, S("Version:"), S("Versión:"), S("Version:")},
        {S("AboutDlgS.Label5"), P::Caption, S("Author:"), S("Autor:"), S("Auteur:")},
        {S("AboutDlgS.Label7"), P::Caption, S("E-mail:"), S("Correo electrónico:"), S("E-mail:")},
        // The flag steps: each command runs them last, in this order for its own language.
        {S("AnimatedImage2"), P::Top, kSkip, 56, kSkip},
        {S("AnimatedImage2"), P::Left, kSkip, 8, kSkip},
        {S("AnimatedImage1"), P::Visible, true, kSkip, kSkip},
        {S("AnimatedImage2"), P::Visible, false, true, kSkip},
        {S("AnimatedImage3"), P::Visible, false, kSkip, true},
        {S("AnimatedImage1"), P::Visible, kSkip, false, false},
        {S("AnimatedImage3"), P::Visible, kSkip, false, kSkip},
        {S("AnimatedImage2"), P::Visible, kSkip, kSkip, false},
    };
    return rows;
}

std::vector<const Row*> Steps(Language language) {
    std::vector<const Row*> steps;
    for (const Row& row : Table())
        if (!std::holds_alternative<Skip>(row.For(language)))
            steps.push_back(&row);
    if (language == Language::French) {
        // French names its own flag menu item before the Spanish one.
        const auto at = [&](const QString& name) {
            return std::find_if(steps.begin(), steps.end(), [&](const Row* r) { return r->Control == name; });
        };
        std::iter_swap(at(QStringLiteral("Idioma1")), at(QStringLiteral("Francais1")));
    }
    return steps;
}

} // namespace LanguageCommands
