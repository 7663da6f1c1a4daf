// What a screen reader is told, read through the accessibility interface: every data field named
// by its label in the current language, the search box and the switch by what they do, the
// navigator buttons by their hints, the flags and the hint area nothing, the help windows their
// text.

#include "AppFixture.h"
#include "controls/HintBox.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "platform/rx/TAnimatedImage.h"
#include "platform/rx/TRxSwitch.h"
#include "platform/forms/TStrings.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/LanguageCommands.h"
#include "ui/Password.h"
#include "ui/Pista.h"

#include <QAccessible>
#include <QPushButton>

namespace {
QAccessibleInterface* Accessible(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face)
        qFatal("no accessibility interface for %s", qPrintable(object->objectName()));
    return face;
}

QString Name(const QString& control) { return Accessible(Form1->findChild<QWidget*>(control))->text(QAccessible::Name); }

QString JoinedLines(const THintBox* box) {
    QStringList lines;
    for (int i = 0; i < box->Lines()->Count(); ++i)
        lines << box->Lines()->Strings(i);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void namesFollowTheLanguage_data();
    void namesFollowTheLanguage();
    void navigatorButtonsAreNamedByTheirHints();
    void flagsAndHintAreaAreDecorative();
    void helpWindowsReadTheirText();
    void passwordFieldGivesNoText();

private:
    std::unique_ptr<AppFixture> FFixture;
};

void AccessibilityTest::initTestCase() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "alpha", "ann", "pa")});
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void AccessibilityTest::cleanupTestCase() { FFixture.reset(); }

void AccessibilityTest::namesFollowTheLanguage_data() {
    QTest::addColumn<int>("language"); // -1: as started
    QTest::addColumn<QStringList>("names"); // DBEdit1-4, DBMemo1, Edit1, RxSwitch1
    QTest::newRow("start-up") << -1
                              << QStringList{"Code", "Website", "UserName", "Password", "Memo", "Website Name Search",
                                             "Search website"};
    QTest::newRow("Spanish") << int(Language::Spanish)
                             << QStringList{"Cifra", "Dirección", "Usuario", "Contraseña", "Bloc", "Búsqueda de sitio",
                                            "Buscar sitio"};
    QTest::newRow("French") << int(Language::French)
                            << QStringList{"Code", "Emplacement", "Utilisateur", "Mot de passe", "Mémo",
                                           "Recherche de website", "Rechercher le site"};
    QTest::newRow("English") << int(Language::English)
                             << QStringList{"Code", "Website", "UserName", "Password", "Memo", "Website Name Search",
                                            "Search website"};
}

void AccessibilityTest::namesFollowTheLanguage() {
    QFETCH(int, language);
    QFETCH(QStringList, names);
    if (language >= 0)
        LanguageCommands::Apply(static_cast<Language>(language));
    const QStringList controls{"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "DBMemo1", "Edit1", "RxSwitch1"};
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(Name(controls[i]), names[i]);
    QCOMPARE(Accessible(Form1->DBEdit4)->role(), QAccessible::EditableText);
    QCOMPARE(Accessible(Form1->RxSwitch1)->role(), QAccessible::Button);
}

void AccessibilityTest::navigatorButtonsAreNamedByTheirHints() {
    const QStringList hints{"First record", "Prior record", "Next record", "Last record", "Insert record",
                            "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"};
    for (int i = 0; i < TDBNavigator::kButtonCount; ++i) {
        QPushButton* button = Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(i));
        QCOMPARE(Accessible(button)->text(QAccessible::Name), hints[i]);
        QCOMPARE(Accessible(button)->role(), QAccessible::Button);
    }
}

void AccessibilityTest::flagsAndHintAreaAreDecorative() {
    for (const char* name : {"AnimatedImage1", "AnimatedImage2", "AnimatedImage3", "SecretPanel1"}) {
        QAccessibleInterface* face = Accessible(Form1->findChild<QWidget*>(name));
        QVERIFY2(face->text(QAccessible::Name).isEmpty(), name);
        QVERIFY2(face->text(QAccessible::Description).isEmpty(), name);
    }
    QCOMPARE(Accessible(Form1->AnimatedImage1)->role(), QAccessible::Graphic);
}

void AccessibilityTest::helpWindowsReadTheirText() {
    for (THintBox* box : {Form2->HintBox1, Form3->HintBox1, Form4->HintBox1}) {
        QAccessibleInterface* face = Accessible(box);
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), JoinedLines(box));
        QVERIFY(face->text(QAccessible::Name).startsWith(box->Lines()->Strings(0)));
    }
}

// The Password field is a password text: named, and with no way to its text. The other fields keep
// theirs.
void AccessibilityTest::passwordFieldGivesNoText() {
    QAccessibleInterface* password = Accessible(Form1->DBEdit4);
    QCOMPARE(Form1->DBEdit4->text(), QStringLiteral("pa"));
    QCOMPARE(password->role(), QAccessible::EditableText);
    QVERIFY(password->state().passwordEdit);
    QCOMPARE(password->text(QAccessible::Name), QStringLiteral("Password"));
    QCOMPARE(password->text(QAccessible::Value), QString());
    QVERIFY(!password->textInterface());
    QVERIFY(!password->editableTextInterface());
    QVERIFY(!password->valueInterface());
    QAccessibleInterface* user = Accessible(Form1->DBEdit3);
    QVERIFY(!user->state().passwordEdit);
    QVERIFY(user->textInterface());
    QCOMPARE(user->textInterface()->text(0, user->textInterface()->characterCount()), QStringLiteral("ann"));
}

VELMORAN_APP_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
