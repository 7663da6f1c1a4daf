#include "Conseils.h"

#include "HelpWindow.h"

TForm4* Form4 = nullptr;

TForm4::TForm4() {
    HintBox1 = LoadHelpWindow(*this, {QStringLiteral("Form4"), QStringLiteral("Conseils"), 463, 174, 296, 411, 369, {
        QStringLiteral("Bienvenue à Velmoran 1.3! "),
        QStringLiteral("  "),
        QStringLiteral("S'il vous plaît lisez 'Conseils' et 'Readme'   "),
        QStringLiteral("avant de demander les renseignements de Tolvane."),
        QStringLiteral("   "),
        QStringLiteral("Les traits:   "),
        QStringLiteral("**Entreposez jusqu'à 999,999 registres de la base de "),
        QStringLiteral("  données "),
        QStringLiteral("**Simplement entrez le données pour mettre à jour, "),
        QStringLiteral("  éditez, affichez, et registres du commentaire   "),
        QStringLiteral("**Utilisez le NavBar naviguer ou mettre à jour  les "),
        QStringLiteral("  registres   "),
        QStringLiteral("**Les nouveaux registres affichent avec navigation "),
        QStringLiteral("  automatiquement "),
        QStringLiteral("Les avertissements: "),
        QStringLiteral("**Ne restructurez pas les champs dans la table Tavik  "),
        QStringLiteral("**La Velmoran est shareware"),
        QStringLiteral("**Utilisez un programme du spectateur de la base de "),
        QStringLiteral("  données robuste, un qui peut envisager la BLOB "),
        QStringLiteral("  du Paradoxe (mémo) champs envisager des "),
        QStringLiteral("  champs de la table   "),
        QStringLiteral("**Le ' Code' présentent des points à chaque dossier "),
        QStringLiteral("  et si écrit sur écrit sur le dossier   "),
        QStringLiteral("  (les nombres records de 1 à 999,999 sont uniques)   "),
        QStringLiteral("**Dans environnement du réseau, la Velmoran "),
        QStringLiteral("  de la place classe à postes de "),
        QStringLiteral("  travail individuels "),
    }});
}
