#pragma once
// The three language commands: each writes every caption, size, position, visibility and hint of
// the language table for its language, on the main window and the About window.

#include <QObject>
#include <QString>
#include <variant>
#include <vector>

enum class Language { English = 0, Spanish = 1, French = 2 };

namespace LanguageCommands {

enum class Property { Caption, AutoSize, Height, Top, Left, Visible, Hint };
// No step for that language.
struct Skip {};
using Value = std::variant<Skip, bool, int, QString>;

struct Row {
    QString Control; // a member of the main window, "Form1", "AboutDlgS", or "AboutDlgS.LabelN"
    Property Target;
    Value English, Spanish, French;
    const Value& For(Language language) const;
};

// The table, in the order the commands perform it (French departs from it as Steps() says).
const std::vector<Row>& Table();
// The rows in the order one language's command performs them, flag steps last.
std::vector<const Row*> Steps(Language language);
// The control or window a row names.
QObject* Target(const QString& name);
// Runs the command of one language.
void Apply(Language language);

} // namespace LanguageCommands
