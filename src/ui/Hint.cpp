#include "Hint.h"

#include "HelpWindow.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() {
    HintBox1 = LoadHelpWindow(*this, {QStringLiteral("Form2"), QStringLiteral("Hints"), 447, 195, 296, 371, 329, {
        QStringLiteral("**Welcome to Velmoran 1.3! **"),
        QStringLiteral(""),
        QStringLiteral("Please read Hints and Readme before sending "),
        QStringLiteral("questions to Tolvane. "),
        QStringLiteral(""),
        QStringLiteral("Features: "),
        QStringLiteral("**Store up to 999,999 password records "),
        QStringLiteral("  Simply input to update, edit, post, "),
        QStringLiteral("  and comment records "),
        QStringLiteral("**Use the NavBar to navigate or update "),
        QStringLiteral("  records "),
        QStringLiteral("**New records post automatically with "),
        QStringLiteral("  navigation"),
        QStringLiteral("Caveats: "),
        QStringLiteral("**Do NOT restructure the fields in the Tavik table "),
        QStringLiteral("**Velmoran is shareware "),
        QStringLiteral("**Use a robust database viewer program, "),
        QStringLiteral("  one that can view Paradox BLOB (memo) "),
        QStringLiteral("  fields to view table fields "),
        QStringLiteral("**The 'Code' field points to each record "),
        QStringLiteral("  and if overwritten overwrites the record "),
        QStringLiteral("  (record numbers from 1 to 999,999 are unique) "),
        QStringLiteral("**In network environment, place Velmoran "),
        QStringLiteral("  files at individual workstations"),
    }});
}
