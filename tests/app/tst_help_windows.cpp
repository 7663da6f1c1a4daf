// The three help windows: their captions, places and boxes, every line of their texts, and how
// they are shown and come back.

#include "AppFixture.h"
#include "controls/HintBox.h"
#include "platform/forms/TStrings.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/Password.h"
#include "ui/Pista.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {
// Maps a form name from the data tables to its global help window. Any name other than "Form2" or
// "Form3" falls through to Form4, so a mistyped row silently checks the French window instead of
// failing.
TForm* Window(const QString& name) {
    if (name == QLatin1String("Form2"))
        return Form2;
    if (name == QLatin1String("Form3"))
        return Form3;
    return Form4;
}

// Uses the same name mapping as Window but returns that window's HintBox1. The two helpers must
// stay in step so that a row's window checks and box checks concern one form.
THintBox* Box(const QString& name) {
    if (name == QLatin1String("Form2"))
        return Form2->HintBox1;
    if (name == QLatin1String("Form3"))
        return Form3->HintBox1;
    return Form4->HintBox1;
}

// Counts only plain spaces from the front, not tabs or other blanks. For "  and comment records "
// it stops at index 2 and returns 2. An empty line returns 0 because the size check ends the loop
// first.
int LeadingBlanks(const QString& text) {
    int n = 0;
    while (n < text.size() && text[n] == QLatin1Char(' '))
        ++n;
    return n;
}

// Walks back from the last character. On an all-blank line such as "   " it reaches the full size
// 3, the same as LeadingBlanks, which is why the data rows for blank lines give equal leading and
// trailing counts.
int TrailingBlanks(const QString& text) {
    int n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == QLatin1Char(' '))
        ++n;
    return n;
}
} // namespace

// The slots share one started application, created once in initTestCase and never restarted
// between slots. State left by one slot stays for the next: keepsPlaceAndSizeBetweenShowings moves
// Form2, so windowSettings, which expects Form2 at its designed place, relies on running before
// it.
class HelpWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowSettings_data();
    void windowSettings();
    void everyLine_data();
    void everyLine();
    void menuOpensItsWindowModally();
    void keepsPlaceAndSizeBetweenShowings();

private:
    std::unique_ptr<AppFixture> FFixture;
};

// One record is enough because these checks never read the table. Start has to succeed before
// Form1 and the help windows are used.
void HelpWindowsTest::initTestCase() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "a")});
    QVERIFY(FFixture->Start());
    Form1->show();
}

void HelpWindowsTest::cleanupTestCase() { FFixture.reset(); }

// Each row ties a window to its caption, designed screen position, hint box height and line count.
// Width 273 and offset 8 are common to all three boxes and are written directly in windowSettings.
void HelpWindowsTest::windowSettings_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<int>("boxHeight");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("English") << "Form2" << "Hints" << QPoint(447, 195) << 329 << 24;
    QTest::newRow("Spanish") << "Form3" << "Pista" << QPoint(469, 189) << 345 << 25;
    QTest::newRow("French") << "Form4" << "Conseils" << QPoint(463, 174) << 369 << 27;
}

// Checks the designed state before any showing: the window is hidden, sits at its stored position
// and has no maximize button. The box sits at (8, 8) with the row's height.
void HelpWindowsTest::windowSettings() {
    QFETCH(QString, form);
    QFETCH(QString, caption);
    QFETCH(QPoint, place);
    QFETCH(int, boxHeight);
    QFETCH(int, lineCount);
    TForm* window = Window(form);
    THintBox* box = Box(form);
    QCOMPARE(window->Caption(), caption);
    QCOMPARE(window->pos(), place);
    QVERIFY(!window->isVisible());
    // Only the minimize hint is expected, so these windows can be minimized but not maximized.
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(box->geometry(), QRect(8, 8, 273, boxHeight));
    QCOMPARE(box->ShadowColor(), clBlue);
    QCOMPARE(box->Font().Color(), clBlue);
    QCOMPARE(box->Color(), clInfoBk);
    QCOMPARE(box->ShadowSize(), 4);
    QVERIFY(!box->HTMLFormatting());
    QVERIFY(box->DrawHintBox());
    QVERIFY(!box->ParentColor());
    // The count must match the number of everyLine rows for the form: 24, 25 and 27. A line added
    // to a box without a data row fails here rather than going unchecked.
    QCOMPARE(box->Lines()->Count(), lineCount);
    // The window's client area holds the whole box at its designed size.
    QVERIFY(window->ClientWidth() >= 8 + 273 && window->ClientHeight() >= 8 + boxHeight);
}

// One row per line of every box. The exact text comparison catches any change, and the separate
// blank counts make a failure show when only the padding moved.
void HelpWindowsTest::everyLine_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("leading");
    QTest::addColumn<int>("trailing");
    const auto row = [](const char* form, int line, const QString& text, int leading, int trailing) {
        QTest::addRow("%s line %d", form, line) << QString::fromLatin1(form) << line << text << leading << trailing;
    };
    row("Form2", 1, QStringLiteral("**Welcome to Velmoran 1.3! **"), 0, 0);
    row("Form2", 2, QStringLiteral(""), 0, 0);
    row("Form2", 3, QStringLiteral("Please read Hints and Readme before sending "), 0, 1);
    row("Form2", 4, QStringLiteral("questions to Tolvane. "), 0, 1);
    row("Form2", 5, QStringLiteral(""), 0, 0);
    row("Form2", 6, QStringLiteral("Features: "), 0, 1);
    row("Form2", 7, QStringLiteral("**Store up to 999,999 password records "), 0, 1);
    row("Form2", 8, QStringLiteral("  Simply input to update, edit, post, "), 2, 1);
    row("Form2", 9, QStringLiteral("  and comment records "), 2, 1);
    row("Form2", 10, QStringLiteral("**Use the NavBar to navigate or update "), 0, 1);
    row("Form2", 11, QStringLiteral("  records "), 2, 1);
    row("Form2", 12, QStringLiteral("**New records post automatically with "), 0, 1);
    row("Form2", 13, QStringLiteral("  navigation"), 2, 0);
    row("Form2", 14, QStringLiteral("Caveats: "), 0, 1);
    row("Form2", 15, QStringLiteral("**Do NOT restructure the fields in the Tavik table "), 0, 1);
    row("Form2", 16, QStringLiteral("**Velmoran is shareware "), 0, 1);
    row("Form2", 17, QStringLiteral("**Use a robust database viewer program, "), 0, 1);
    row("Form2", 18, QStringLiteral("  one that can view Paradox BLOB (memo) "), 2, 1);
    row("Form2", 19, QStringLiteral("  fields to view table fields "), 2, 1);
    row("Form2", 20, QStringLiteral("**The 'Code' field points to each record "), 0, 1);
    row("Form2", 21, QStringLiteral("  and if overwritten overwrites the record "), 2, 1);
    row("Form2", 22, QStringLiteral("  (record numbers from 1 to 999,999 are unique) "), 2, 1);
    row("Form2", 23, QStringLiteral("**In network environment, place Velmoran "), 0, 1);
    row("Form2", 24, QStringLiteral("  files at individual workstations"), 2, 0);
    row("Form3", 1, QStringLiteral("¡Bienvenidos a Velmoran 1.3! "), 0, 1);
    row("Form3", 2, QStringLiteral(""), 0, 0);
    row("Form3", 3, QStringLiteral("Favor de leer 'Pistas' y 'Leerme' "), 0, 1);
    row("Form3", 4, QStringLiteral("antes de pedirle información a Tolvane."), 0, 0);
    row("Form3", 5, QStringLiteral(" "), 1, 1);
    row("Form3", 6, QStringLiteral("Beneficios: "), 0, 1);
    row("Form3", 7, QStringLiteral("**Almanezca hasta 999,999 registros de contraseña "), 0, 1);
    row("Form3", 8, QStringLiteral("  Sencillamente entre datos para actualizar, editar, fijar, "), 2, 1);
    row("Form3", 9, QStringLiteral("  agregar comentarios "), 2, 1);
    row("Form3", 10, QStringLiteral("**Puede usar la 'NavBar' para navegar o actualizar "), 0, 1);
    row("Form3", 11, QStringLiteral("  registros "), 2, 1);
    row("Form3", 12, QStringLiteral("**Registros nuevos se fijan automaticamente "), 0, 1);
    row("Form3", 13, QStringLiteral("  al navegar"), 2, 0);
    row("Form3", 14, QStringLiteral("Advertencias: "), 0, 1);
    row("Form3", 15, QStringLiteral("**No trate de reestructurar los campos de datos "), 0, 1);
    row("Form3", 16, QStringLiteral("**Velmoran es 'shareware'"), 0, 0);
    row("Form3", 17, QStringLiteral("**Use un programa robusto de revisar los campos de "), 0, 1);
    row("Form3", 18, QStringLiteral("  la base de datos, uno que pueda revisar los campos "), 2, 1);
    row("Form3", 19, QStringLiteral("  de datos BLOB (tipo del bloc) "), 2, 1);
    row("Form3", 20, QStringLiteral("**El campo 'Cifra' señala todos los registros y "), 0, 1);
    row("Form3", 21, QStringLiteral("  si escribe en ello, se produce un registro nuevo "), 2, 1);
    row("Form3", 22, QStringLiteral("  (los números de registos de 1 a 999,999 son únicos) "), 2, 1);
    row("Form3", 23, QStringLiteral("**En contorno de red, ponga los ficheros del programa "), 0, 1);
    row("Form3", 24, QStringLiteral("  Velmoran en los sitios (estaciones) "), 2, 1);
    row("Form3", 25, QStringLiteral("  individuales"), 2, 0);
    row("Form4", 1, QStringLiteral("Bienvenue à Velmoran 1.3! "), 0, 1);
    row("Form4", 2, QStringLiteral("  "), 2, 2);
    // Three trailing spaces here, in contrast to the single trailing space on most lines, so the
    // trailing count is 3.
    row("Form4", 3, QStringLiteral("S'il vous plaît lisez 'Conseils' et 'Readme'   "), 0, 3);
    row("Form4", 4, QStringLiteral("avant de demander les renseignements de Tolvane."), 0, 0);
    row("Form4", 5, QStringLiteral("   "), 3, 3);
    row("Form4", 6, QStringLiteral("Les traits:   "), 0, 3);
    row("Form4", 7, QStringLiteral("**Entreposez jusqu'à 999,999 registres de la base de "), 0, 1);
    row("Form4", 8, QStringLiteral("  données "), 2, 1);
    row("Form4", 9, QStringLiteral("**Simplement entrez le données pour mettre à jour, "), 0, 1);
    row("Form4", 10, QStringLiteral("  éditez, affichez, et registres du commentaire   "), 2, 3);
    row("Form4", 11, QStringLiteral("**Utilisez le NavBar naviguer ou mettre à jour  les "), 0, 1);
    row("Form4", 12, QStringLiteral("  registres   "), 2, 3);
    row("Form4", 13, QStringLiteral("**Les nouveaux registres affichent avec navigation "), 0, 1);
    row("Form4", 14, QStringLiteral("  automatiquement "), 2, 1);
    row("Form4", 15, QStringLiteral("Les avertissements: "), 0, 1);
    row("Form4", 16, QStringLiteral("**Ne restructurez pas les champs dans la table Tavik  "), 0, 2);
    row("Form4", 17, QStringLiteral("**La Velmoran est shareware"), 0, 0);
    row("Form4", 18, QStringLiteral("**Utilisez un programme du spectateur de la base de "), 0, 1);
    row("Form4", 19, QStringLiteral("  données robuste, un qui peut envisager la BLOB "), 2, 1);
    row("Form4", 20, QStringLiteral("  du Paradoxe (mémo) champs envisager des "), 2, 1);
    row("Form4", 21, QStringLiteral("  champs de la table   "), 2, 3);
    row("Form4", 22, QStringLiteral("**Le ' Code' présentent des points à chaque dossier "), 0, 1);
    row("Form4", 23, QStringLiteral("  et si écrit sur écrit sur le dossier   "), 2, 3);
    row("Form4", 24, QStringLiteral("  (les nombres records de 1 à 999,999 sont uniques)   "), 2, 3);
    row("Form4", 25, QStringLiteral("**Dans environnement du réseau, la Velmoran "), 0, 1);
    row("Form4", 26, QStringLiteral("  de la place classe à postes de "), 2, 1);
    row("Form4", 27, QStringLiteral("  travail individuels "), 2, 1);
}

// Reads the line straight from the box's string list. The 1-based row number is turned into the
// 0-based index Strings expects.
void HelpWindowsTest::everyLine() {
    QFETCH(QString, form);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(int, leading);
    QFETCH(int, trailing);
    const QString actual = Box(form)->Lines()->Strings(line - 1);
    QCOMPARE(actual, text);
    QCOMPARE(LeadingBlanks(actual), leading);
    QCOMPARE(TrailingBlanks(actual), trailing);
}

// The fixture records every window asked to run modally. The list is cleared first so windows from
// earlier slots do not count, and the expected order matches the click order of the three help
// items.
void HelpWindowsTest::menuOpensItsWindowModally() {
    FFixture->Dialogs.ModalWindows.clear();
    Form1->HelpB->Click();
    Form1->HelpB1->Click();
    Form1->HelpB2->Click();
    QCOMPARE(FFixture->Dialogs.ModalWindows, (std::vector<TForm*>{Form2, Form3, Form4}));
}

// RunModalLoop does not return until the window closes. The body is therefore queued with a
// zero-delay timer, which runs once the modal loop processes events. The body ends by closing the
// window, which ends the loop; without that close the test would block.
void HelpWindowsTest::keepsPlaceAndSizeBetweenShowings() {
    const auto runModal = [](TForm* window, const std::function<void()>& during) {
        QTimer::singleShot(0, [=] {
            (void)QTest::qWaitForWindowExposed(window);
            during();
            window->close();
        });
        return window->RunModalLoop();
    };
    bool mainWindowBlocked = false;
    runModal(Form2, [&] {
        // True only if Form2 is the application's active modal widget while its loop runs, which
        // blocks input to Form1.
        mainWindowBlocked = QApplication::activeModalWidget() == Form2;
        // Moved and resized during the first showing. The second showing must report the same
        // values, which shows that place and size survive close and reopen.
        Form2->move(20, 30);
        Form2->resize(150, 120);
    });
    QVERIFY(mainWindowBlocked);
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->isVisible());
    QPoint place;
    QSize size;
    bool scrolls = false;
    QRect box;
    // Values are captured during the second showing, while the window is visible and laid out,
    // because the scroll bars' visibility only means something on a shown window.
    runModal(Form2, [&] {
        place = Form2->pos();
        size = Form2->size();
        scrolls = Form2->ScrollArea()->verticalScrollBar()->isVisible() &&
                  Form2->ScrollArea()->horizontalScrollBar()->isVisible();
        box = Form2->HintBox1->geometry();
    });
    QCOMPARE(place, QPoint(20, 30));
    QCOMPARE(size, QSize(150, 120));
    // 150 by 120 is smaller than the box plus its offset (8 + 273 wide, 8 + 329 high), so both
    // scroll bars must appear.
    QVERIFY(scrolls); // smaller than the box: scroll bars
    // The box keeps its designed geometry inside the scroll area and is not shrunk to the smaller
    // window.
    QCOMPARE(box, QRect(8, 8, 273, 329));
}

VELMORAN_APP_TEST_MAIN(HelpWindowsTest)
#include "tst_help_windows.moc"
