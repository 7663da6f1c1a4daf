// The language commands: every caption, size, position, visibility and hint they write, for each
// language, and the sequences whose result depends on what came before.

#include "AppFixture.h"
#include "platform/forms/TLabel.h"
#include "platform/rx/TAnimatedImage.h"
#include "platform/rx/TRxLabel.h"
#include "platform/rx/TSecretPanel.h"
#include "ui/About.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/LanguageCommands.h"
#include "ui/Password.h"
#include "ui/Pista.h"

namespace {
// A property as the user sees it on the control.
QVariant Read(QObject* object, const QString& property) {
    // Null for objects that are not TControl. Only Height, Top, Left, Visible and Hint dereference
    // it, so rows must name those properties only for controls.
    auto* control = qobject_cast<TControl*>(object);
    // The caption is read through whichever of these types the object turns out to be first. For a
    // menu item it is the text of the item's action, which is what the menu shows.
    if (property == QLatin1String("Caption")) {
        if (auto* form = qobject_cast<TForm*>(object))
            return form->Caption();
        if (auto* rx = qobject_cast<TRxLabel*>(object))
            return rx->Caption();
        if (auto* label = qobject_cast<TLabel*>(object))
            return label->Caption();
        if (auto* item = qobject_cast<TMenuItem*>(object))
            return item->Action()->text();
    }
    // Assumes the object is a TRxLabel. AutoSize rows name only RxLabel controls.
    if (property == QLatin1String("AutoSize"))
        return qobject_cast<TRxLabel*>(object)->AutoSize();
    if (property == QLatin1String("Height"))
        return control->Height();
    if (property == QLatin1String("Top"))
        return control->Top();
    if (property == QLatin1String("Left"))
        return control->Left();
    if (property == QLatin1String("Visible"))
        return control->Visible();
    if (property == QLatin1String("Hint"))
        return control->Hint();
    // An unknown property gives an invalid QVariant, which compares unequal to any expected value,
    // so a misspelled property row fails.
    return {};
}

// Clicks the menu item as the user would, so the command runs through the same click handling as
// the real menu.
void Choose(TMenuItem* item) { item->Click(); }

// Everything a command may write, to compare two states.
QStringList Snapshot() {
    // Records every rx label's caption, auto-size flag and geometry, every menu item's caption,
    // and every animated image's position and visibility. The panel hint and the about-dialog
    // captions are added because they lie outside Form1's children.
    QStringList state;
    for (QObject* object : Form1->findChildren<QObject*>()) {
        if (auto* rx = qobject_cast<TRxLabel*>(object))
            state << QStringLiteral("%1 %2 %3 %4").arg(rx->objectName(), rx->Caption()).arg(rx->AutoSize()).arg(
                         QString::number(rx->geometry().x()) + "," + QString::number(rx->geometry().y()) + "," +
                         QString::number(rx->width()) + "," + QString::number(rx->height()) + "," +
                         QString::number(rx->Visible()));
        else if (auto* item = qobject_cast<TMenuItem*>(object))
            state << item->objectName() + " " + item->Caption();
        else if (auto* flag = qobject_cast<TAnimatedImage*>(object))
            state << QStringLiteral("%1 %2,%3 %4").arg(flag->objectName()).arg(flag->Left()).arg(flag->Top()).arg(flag->Visible());
    }
    state << Form1->SecretPanel1->Hint() << AboutDlgS->Caption() << AboutDlgS->Label3->Caption()
          << AboutDlgS->Label5->Caption() << AboutDlgS->Label7->Caption();
    // Sorting removes any dependence on the order findChildren returns. Two snapshots are equal
    // when they hold the same lines, including repeats.
    state.sort();
    return state;
}
} // namespace

// init and cleanup build a fresh fixture around every slot and every data row. Each check
// therefore starts from startup captions, which the sequence slots depend on.
class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyRow_data();
    void everyRow();
    void sameLanguageTwice_data();
    void sameLanguageTwice();
    void englishAfterSpanish();
    void frenchAfterEnglishAfterFrench();
    void commandWhileAboutIsHidden();
    void helpItemsOpenTheSameWindows();
    void freshStartShowsStartupCaptions();
    void hintsHaveTwoLines();

private:
    // Maps a language name to its menu command. Anything other than "English" or "Spanish" selects
    // Francais1.
    TMenuItem* Command(const QString& language) const;
    std::unique_ptr<AppFixture> FFixture;
};

TMenuItem* LanguageTest::Command(const QString& language) const {
    if (language == QLatin1String("English"))
        return Form1->English1;
    if (language == QLatin1String("Spanish"))
        return Form1->Idioma1;
    return Form1->Francais1;
}

// A new fixture per slot means any command chosen by the previous slot is gone. Form1 is shown so
// visibility reads reflect a shown window.
void LanguageTest::init() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "a")});
    QVERIFY(FFixture->Start());
    Form1->show();
}

void LanguageTest::cleanup() { FFixture.reset(); }

// Each row names a language, a control, a property and the value the command must leave. Control
// names go through LanguageCommands::Target, which also resolves dotted names such as
// "AboutDlgS.Label3" for the about dialog's labels.
void LanguageTest::everyRow_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // Row names come out as "French RxLabel5 Top". Only the rows listed are checked, so a property
    // missing for a language is not constrained by this table.
    const auto row = [](const char* language, const char* control, const char* property, const QVariant& expected) {
        QTest::addRow("%s %s %s", language, control, property)
            << QString::fromUtf8(language) << QString::fromUtf8(control) << QString::fromUtf8(property) << expected;
    };
    row("English", "Form1", "Caption", QStringLiteral("Velmoran"));
    row("Spanish", "Form1", "Caption", QStringLiteral("Velmoran"));
    row("French", "Form1", "Caption", QStringLiteral("Velmoran"));
    row("English", "RxLabel1", "AutoSize", QVariant(false));
    row("Spanish", "RxLabel1", "AutoSize", QVariant(false));
    row("French", "RxLabel1", "AutoSize", QVariant(false));
    row("English", "RxLabel1", "Height", QVariant(28));
    row("Spanish", "RxLabel1", "Height", QVariant(28));
    row("French", "RxLabel1", "Height", QVariant(28));
    row("English", "RxLabel1", "Caption", QStringLiteral("Code:"));
    row("Spanish", "RxLabel1", "Caption", QStringLiteral("Cifra:"));
    row("French", "RxLabel1", "Caption", QStringLiteral("Code:"));
    row("English", "RxLabel2", "AutoSize", QVariant(false));
    row("Spanish", "RxLabel2", "AutoSize", QVariant(false));
    row("French", "RxLabel2", "AutoSize", QVariant(false));
    row("English", "RxLabel2", "Height", QVariant(28));
    row("Spanish", "RxLabel2", "Height", QVariant(28));
    row("French", "RxLabel2", "Height", QVariant(28));
    row("English", "RxLabel2", "Caption", QStringLiteral("Website:"));
    row("Spanish", "RxLabel2", "Caption", QStringLiteral("Dirección:"));
    row("French", "RxLabel2", "Caption", QStringLiteral("Emplacement:"));
    row("English", "RxLabel3", "AutoSize", QVariant(false));
    row("Spanish", "RxLabel3", "AutoSize", QVariant(false));
    row("French", "RxLabel3", "AutoSize", QVariant(false));
    row("English", "RxLabel3", "Height", QVariant(28));
    row("Spanish", "RxLabel3", "Height", QVariant(28));
    row("French", "RxLabel3", "Height", QVariant(28));
    row("English", "RxLabel3", "Caption", QStringLiteral("UserName:"));
    row("Spanish", "RxLabel3", "Caption", QStringLiteral("Usuario:"));
    row("French", "RxLabel3", "Caption", QStringLiteral("Utilisateur:"));
    row("English", "RxLabel4", "AutoSize", QVariant(false));
    row("Spanish", "RxLabel4", "AutoSize", QVariant(false));
    row("French", "RxLabel4", "AutoSize", QVariant(false));
    row("English", "RxLabel4", "Height", QVariant(28));
    row("Spanish", "RxLabel4", "Height", QVariant(28));
    row("French", "RxLabel4", "Height", QVariant(28));
    row("English", "RxLabel4", "Caption", QStringLiteral("Password:"));
    row("Spanish", "RxLabel4", "Caption", QStringLiteral("Contraseña:"));
    row("French", "RxLabel4", "Caption", QStringLiteral("Mot de passe:"));
    row("English", "RxLabel5", "AutoSize", QVariant(true));
    row("Spanish", "RxLabel5", "AutoSize", QVariant(true));
    row("French", "RxLabel5", "AutoSize", QVariant(true));
    // RxLabel5's Top and RxLabel9's Top are checked only after the French command, the one that
    // shows RxLabel9. frenchAfterEnglishAfterFrench checks that these positions hold across
    // repeats.
    row("French", "RxLabel5", "Top", QVariant(1));
    row("English", "RxLabel5", "Caption", QStringLiteral("Velmoran"));
    row("Spanish", "RxLabel5", "Caption", QStringLiteral("Datos de contraseña"));
    row("French", "RxLabel5", "Caption", QStringLiteral("Données du Mot"));
    row("English", "RxLabel6", "AutoSize", QVariant(false));
    // RxLabel6 auto-sizes after Spanish and French but not after English. englishAfterSpanish
    // depends on this.
    row("Spanish", "RxLabel6", "AutoSize", QVariant(true));
    row("French", "RxLabel6", "AutoSize", QVariant(true));
    row("English", "RxLabel6", "Caption", QStringLiteral("by Tolvane"));
    row("Spanish", "RxLabel6", "Caption", QStringLiteral("por Tolvane"));
    row("French", "RxLabel6", "Caption", QStringLiteral("par Tolvane"));
    row("English", "RxLabel7", "AutoSize", QVariant(false));
    row("Spanish", "RxLabel7", "AutoSize", QVariant(false));
    row("French", "RxLabel7", "AutoSize", QVariant(false));
    row("English", "RxLabel7", "Height", QVariant(28));
    row("Spanish", "RxLabel7", "Height", QVariant(28));
    row("French", "RxLabel7", "Height", QVariant(28));
    row("English", "RxLabel7", "Caption", QStringLiteral("Memo:"));
    row("Spanish", "RxLabel7", "Caption", QStringLiteral("Bloc:"));
    row("French", "RxLabel7", "Caption", QStringLiteral("Mémo:"));
    row("English", "RxLabel8", "AutoSize", QVariant(true));
    row("Spanish", "RxLabel8", "AutoSize", QVariant(true));
    row("French", "RxLabel8", "AutoSize", QVariant(true));
    row("English", "RxLabel8", "Caption", QStringLiteral("Website Name Search"));
    row("Spanish", "RxLabel8", "Caption", QStringLiteral("Búsqueda de sitio"));
    row("French", "RxLabel8", "Caption", QStringLiteral("Recherche de website"));
    row("French", "RxLabel9", "Top", QVariant(38));
    row("English", "RxLabel9", "Visible", QVariant(false));
    row("Spanish", "RxLabel9", "Visible", QVariant(false));
    row("French", "RxLabel9", "Visible", QVariant(true));
    row("English", "MenuA", "Caption", QStringLiteral("&File"));
    row("Spanish", "MenuA", "Caption", QStringLiteral("&Orden"));
    row("French", "MenuA", "Caption", QStringLiteral("&Dossier"));
    row("English", "HelpA", "Caption", QStringLiteral("&Help"));
    row("Spanish", "HelpA", "Caption", QStringLiteral("&Ayuda"));
    row("French", "HelpA", "Caption", QStringLiteral("&Aide"));
    row("English", "HelpB", "Caption", QStringLiteral("H&ints"));
    row("Spanish", "HelpB", "Caption", QStringLiteral("&Inglés"));
    row("French", "HelpB", "Caption", QStringLiteral("&An&glais"));
    row("English", "HelpB1", "Caption", QStringLiteral("&Pista"));
    row("Spanish", "HelpB1", "Caption", QStringLiteral("&Pista"));
    row("French", "HelpB1", "Caption", QStringLiteral("&Espagnol"));
    row("English", "HelpC", "Caption", QStringLiteral("&About"));
    row("Spanish", "HelpC", "Caption", QStringLiteral("A&utor"));
    row("French", "HelpC", "Caption", QStringLiteral("A&uteur"));
    row("English", "English1", "Caption", QStringLiteral("&English"));
    row("Spanish", "English1", "Caption", QStringLiteral("I&nglés"));
    row("French", "English1", "Caption", QStringLiteral("A&nglais"));
    row("English", "Idioma1", "Caption", QStringLiteral("&Idioma"));
    row("Spanish", "Idioma1", "Caption", QStringLiteral("&Idioma"));
    row("French", "Idioma1", "Caption", QStringLiteral("E&spagnol"));
    // After the English command the item reads "F&rançes", not the startup caption "F&rançais"
    // checked in freshStartShowsStartupCaptions. Every command therefore rewrites this caption,
    // English included.
    row("English", "Francais1", "Caption", QStringLiteral("F&rançes"));
    row("Spanish", "Francais1", "Caption", QStringLiteral("F&rancés"));
    row("French", "Francais1", "Caption", QStringLiteral("F&rançes"));
    row("English", "Close1", "Caption", QStringLiteral("&Close"));
    row("Spanish", "Close1", "Caption", QStringLiteral("&Cerrar"));
    row("French", "Close1", "Caption", QStringLiteral("&Fin"));
    row("English", "AboutDlgS", "Caption", QStringLiteral("Velmoran"));
    row("Spanish", "AboutDlgS", "Caption", QStringLiteral("Velmoran"));
    row("French", "AboutDlgS", "Caption", QStringLiteral("Velmoran"));
    row("English", "AboutDlgS.Label3", "Caption", QStringLiteral("Version:"));
    row("Spanish", "AboutDlgS.Label3", "Caption", QStringLiteral("Versión:"));
    row("French", "AboutDlgS.Label3", "Caption", QStringLiteral("Version:"));
    row("English", "AboutDlgS.Label5", "Caption", QStringLiteral("Author:"));
    row("Spanish", "AboutDlgS.Label5", "Caption", QStringLiteral("Autor:"));
    row("French", "AboutDlgS.Label5", "Caption", QStringLiteral("Auteur:"));
    row("English", "AboutDlgS.Label7", "Caption", QStringLiteral("E-mail:"));
    row("Spanish", "AboutDlgS.Label7", "Caption", QStringLiteral("Correo electrónico:"));
    row("French", "AboutDlgS.Label7", "Caption", QStringLiteral("E-mail:"));
    // Command hints separate their two lines with "\n" alone. The startup hint uses "\r\n", and
    // hintsHaveTwoLines checks that no '\r' remains after a command.
    row("English", "SecretPanel1", "Hint", QStringLiteral("Enter website (case sensitive)\nname and click button."));
    row("Spanish", "SecretPanel1", "Hint", QStringLiteral("Para escribir el nombre\ndel sitio, importa mayúscula/minúscula"));
    row("French", "SecretPanel1", "Hint", QStringLiteral("L'écriture de nom de \nemplacement est cas sensible."));
    // Exactly one of the three images is visible per language: image 1 for English, 2 for Spanish
    // and 3 for French.
    row("English", "AnimatedImage1", "Visible", QVariant(true));
    row("English", "AnimatedImage2", "Visible", QVariant(false));
    row("English", "AnimatedImage3", "Visible", QVariant(false));
    row("Spanish", "AnimatedImage1", "Visible", QVariant(false));
    row("Spanish", "AnimatedImage2", "Visible", QVariant(true));
    row("Spanish", "AnimatedImage3", "Visible", QVariant(false));
    row("French", "AnimatedImage1", "Visible", QVariant(false));
    row("French", "AnimatedImage2", "Visible", QVariant(false));
    row("French", "AnimatedImage3", "Visible", QVariant(true));
    row("Spanish", "AnimatedImage2", "Top", QVariant(56));
    row("Spanish", "AnimatedImage2", "Left", QVariant(8));
}

// Applies one command to a freshly started application, then reads the single property. A failing
// row names one control and property.
void LanguageTest::everyRow() {
    QFETCH(QString, language);
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    Choose(Command(language));
    QObject* object = LanguageCommands::Target(control);
    QVERIFY(object);
    QCOMPARE(Read(object, property), expected);
}

// One row per language, so repeating each command is checked separately.
void LanguageTest::sameLanguageTwice_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("Spanish") << "Spanish";
    QTest::newRow("French") << "French";
}

// Choosing the same language twice must leave every recorded caption, size, position and
// visibility unchanged. A command that shifts or grows something on each use fails this test.
void LanguageTest::sameLanguageTwice() {
    QFETCH(QString, language);
    Choose(Command(language));
    const QStringList once = Snapshot();
    Choose(Command(language));
    QCOMPARE(Snapshot(), once);
}

// Spanish turns on RxLabel6's auto-size, so its width becomes the text width plus 2. English turns
// auto-size off, so the Spanish size stays, and the English caption is centred in a box fitted to
// the Spanish text.
void LanguageTest::englishAfterSpanish() {
    Choose(Form1->Idioma1);
    const QSize spanishMaker = Form1->RxLabel6->size();
    QCOMPARE(Form1->RxLabel6->width(), Form1->RxLabel6->TextExtent().width() + 2);
    Choose(Form1->English1);
    QVERIFY(!Form1->AnimatedImage2->Visible());
    // English hides the Spanish image but leaves it at the position the Spanish command gave it.
    QCOMPARE(Form1->AnimatedImage2->geometry().topLeft(), QPoint(8, 56));
    // The maker line keeps the box fitted to "por Tolvane" and shows "by Tolvane" in it.
    QCOMPARE(Form1->RxLabel6->Caption(), QStringLiteral("by Tolvane"));
    QCOMPARE(Form1->RxLabel6->size(), spanishMaker);
    QVERIFY(Form1->RxLabel6->TextExtent().width() + 2 != spanishMaker.width());
    QCOMPARE(Form1->RxLabel6->Alignment(), taCenter);
}

// French shows RxLabel9 at Top 38. English hides it without moving it, and French again puts it at
// 38, so positions do not build up over repeated commands.
void LanguageTest::frenchAfterEnglishAfterFrench() {
    Choose(Form1->Francais1);
    QVERIFY(Form1->RxLabel9->Visible());
    QCOMPARE(Form1->RxLabel9->Top(), 38);
    QCOMPARE(Form1->RxLabel5->Top(), 1);
    Choose(Form1->English1);
    QVERIFY(!Form1->RxLabel9->Visible());
    QCOMPARE(Form1->RxLabel9->Top(), 38);
    Choose(Form1->Francais1);
    QVERIFY(Form1->RxLabel9->Visible());
    QCOMPARE(Form1->RxLabel9->Top(), 38);
    QCOMPARE(Form1->RxLabel9->Caption(), QStringLiteral("de passe"));
    QVERIFY(Form1->AnimatedImage3->Visible());
    QCOMPARE(Form1->AnimatedImage3->geometry().topLeft(), QPoint(304, 8));
}

// The commands write the about dialog's captions while it is hidden. Showing it afterwards must
// not reset them. Label4 and Label6 are not rewritten by the Spanish command.
void LanguageTest::commandWhileAboutIsHidden() {
    QVERIFY(!AboutDlgS->isVisible());
    Choose(Form1->Idioma1);
    QCOMPARE(AboutDlgS->Caption(), QStringLiteral("Velmoran"));
    QCOMPARE(AboutDlgS->Label3->Caption(), QStringLiteral("Versión:"));
    QCOMPARE(AboutDlgS->Label5->Caption(), QStringLiteral("Autor:"));
    QCOMPARE(AboutDlgS->Label7->Caption(), QStringLiteral("Correo electrónico:"));
    QCOMPARE(AboutDlgS->Label4->Caption(), QStringLiteral("1.3"));
    QCOMPARE(AboutDlgS->Label6->Caption(), QStringLiteral("Tolvane"));
    // A re-captioned label's box follows its new text from its left edge.
    QCOMPARE(AboutDlgS->Label7->Left(), 192);
    AboutDlgS->show();
    QCOMPARE(AboutDlgS->Label7->Caption(), QStringLiteral("Correo electrónico:"));
    QCOMPARE(AboutDlgS->windowTitle(), QStringLiteral("Velmoran"));
    AboutDlgS->hide();
}

// Under Spanish, the third help item keeps "&Conseils", and the separator is still "-". Clicking
// each item must still open the same four windows in order. The English and Spanish help windows
// keep their own captions whatever language is chosen.
void LanguageTest::helpItemsOpenTheSameWindows() {
    Choose(Form1->Idioma1);
    QStringList help;
    for (TMenuItem* item : Form1->HelpA->Items())
        help << item->Caption();
    QCOMPARE(help, (QStringList{"&Inglés", "&Pista", "&Conseils", "-", "A&utor"}));
    Choose(Form1->HelpB);
    Choose(Form1->HelpB1);
    Choose(Form1->HelpB2);
    Choose(Form1->HelpC);
    QCOMPARE(FFixture->Dialogs.ModalWindows,
             (std::vector<TForm*>{Form2, Form3, Form4, AboutDlgS}));
    QCOMPARE(Form2->Caption(), QStringLiteral("Hints"));
    QCOMPARE(Form3->Caption(), QStringLiteral("Pista"));
}

// Stop and Start rebuild the forms from their designed values, so the earlier French choice is not
// kept. The startup values differ from any command's output: Height 29 rather than 28, "By" rather
// than "by", two spaces in "Website  Name Search", and a hint joined with "\r\n".
void LanguageTest::freshStartShowsStartupCaptions() {
    Choose(Form1->Francais1);
    FFixture->Stop();
    QVERIFY(FFixture->Start());
    QCOMPARE(Form1->RxLabel1->Caption(), QStringLiteral("Code:"));
    QCOMPARE(Form1->RxLabel1->Height(), 29);
    QCOMPARE(Form1->RxLabel5->Caption(), QStringLiteral("Velmoran"));
    QCOMPARE(Form1->RxLabel6->Caption(), QStringLiteral("By Tolvane"));
    QCOMPARE(Form1->RxLabel8->Caption(), QStringLiteral("Website  Name Search"));
    QCOMPARE(Form1->Francais1->Caption(), QStringLiteral("F&rançais"));
    QCOMPARE(Form1->MenuA->Caption(), QStringLiteral("&File"));
    QVERIFY(!Form1->RxLabel9->Visible());
    QVERIFY(!Form1->AnimatedImage3->Visible());
    QCOMPARE(AboutDlgS->Label3->Caption(), QStringLiteral("Version:"));
    QCOMPARE(Form1->SecretPanel1->Hint(), QStringLiteral("Enter website (case sensitive) \r\nname and click button."));
}

void LanguageTest::hintsHaveTwoLines() {
    // Lengths count the '\n'. For English: "Enter website (case sensitive)" is 30, plus 1 for
    // '\n', plus 22 for "name and click button." gives 53.
    const QList<QPair<TMenuItem*, int>> lengths{{Form1->English1, 53}, {Form1->Idioma1, 62}, {Form1->Francais1, 51}};
    for (const auto& [command, length] : lengths) {
        Choose(command);
        const QString hint = Form1->SecretPanel1->Hint();
        QCOMPARE(hint.size(), length);
        // Splitting on '\n' into exactly two parts means the hint holds exactly one newline.
        QCOMPARE(hint.split(QLatin1Char('\n')).size(), 2);
        QVERIFY(!hint.contains(QLatin1Char('\r')));
    }
}

VELMORAN_APP_TEST_MAIN(LanguageTest)
#include "tst_language.moc"
