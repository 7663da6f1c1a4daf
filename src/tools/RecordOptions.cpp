#include "RecordOptions.h"

#include "PasswordInput.h"

#include "engine/EngineError.h"

#include <charconv>

namespace vm::tools {

const char* const kRecordOptionsHelp =
    "  --website TEXT    the website\n"
    "  --username TEXT   the user name\n"
    "  --ask-password    ask the password as the table's is asked (twice on a terminal, else\n"
    "                    the line after the table's password on standard input)\n"
    "  --password-stdin  read the password as one line of standard input, after the table's\n"
    "                    password when the table has one (an empty line empties the field)\n"
    "  --memo TEXT       the memo\n"
    "Texts hold at most as many characters as the table's fields (255 in a new table, 30 in a\n"
    "classic one; the memo any length); an empty TEXT empties the field.\n";

std::int32_t ParseCode(const std::string& text, const char* what) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + (!text.empty() && text[0] == '+'), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageError{std::string(what) + " must be a whole number from -2147483648 to 2147483647, not '" +
                         text + "'"};
    return value;
}

bool RecordOptions::Take(CommandOptions& options) {
    if (const auto value = options.Value("--code"))
        Code = ParseCode(*value, "--code");
    else if (const auto value = options.Value("--website"))
        WebSite = *value;
    else if (const auto value = options.Value("--username"))
        UserName = *value;
    else if (options.NextIs("--password"))
        throw UsageError{"a password is not taken from the command line, where every user of this computer "
                         "can read it (ps, /proc); use --ask-password to type it, or --password-stdin to give "
                         "it as a line of standard input"};
    else if (options.Flag("--ask-password"))
        ChoosePasswordSource(PasswordSource::Terminal);
    else if (options.Flag("--password-stdin"))
        ChoosePasswordSource(PasswordSource::StandardInput);
    else if (const auto value = options.Value("--memo"))
        Memo = *value;
    else
        return false;
    return true;
}

void RecordOptions::ChoosePasswordSource(PasswordSource source) {
    if (PasswordFrom != PasswordSource::None && PasswordFrom != source)
        throw UsageError{"give --ask-password or --password-stdin, not both"};
    PasswordFrom = source;
}

void RecordOptions::AskIfWanted() {
    if (PasswordFrom == PasswordSource::StandardInput)
        Password = PasswordLineFromStandardInput();
    if (PasswordFrom != PasswordSource::Terminal)
        return;
    try {
        Password = AskNewPassword();
    } catch (const engine::EngineError& error) {
        if (error.Code() != engine::ErrorCode::InvalidValue || Password)
            throw;
        throw engine::EngineError(error.Code(), std::string(error.what()).find("empty") != std::string::npos
                                                    ? "The password is empty; leave out --ask-password for a "
                                                      "record without one."
                                                    : error.what());
    }
}

void RecordOptions::ApplyTo(engine::Record& record) const {
    if (Code)
        record.Code = Code;
    if (WebSite)
        record.WebSite = *WebSite;
    if (UserName)
        record.UserName = *UserName;
    if (Password)
        record.Password = std::string(Password->View());
    if (Memo)
        record.Memo = *Memo;
}

engine::EngineError NoRecord(std::int32_t code) {
    return engine::EngineError(engine::ErrorCode::NoCurrentRecord,
                               "No record has the Code " + std::to_string(code) + ".");
}

std::string RecordLine(const engine::Record& record) {
    return std::to_string(*record.Code) + '\t' + record.WebSite.value_or("") + '\t' +
           record.UserName.value_or("");
}

std::string RecordPhrase(const engine::Record& record) {
    const std::string code = record.Code ? std::to_string(*record.Code) : std::string("without a Code");
    return "record " + code + " (" + (record.WebSite ? *record.WebSite : std::string("no website")) + ")";
}

} // namespace vm::tools
