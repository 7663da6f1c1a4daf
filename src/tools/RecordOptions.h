#pragma once
// The field options of add and edit: --code, --website, --username, --ask-password or
// --password-stdin, --memo. A field not given is left as it is (edit) or empty (add); an empty value
// empties it. The password never comes from the command line, which every user can read.

#include "CommandOptions.h"

#include "engine/EngineError.h"
#include "engine/Record.h"
#include "engine/SecretBuffer.h"

#include <optional>
#include <string>

namespace vm::tools {

struct RecordOptions {
    std::optional<std::int32_t> Code;
    std::optional<std::string> WebSite;
    std::optional<std::string> UserName;
    enum class PasswordSource { None, Terminal, StandardInput };

    std::optional<engine::SecretBuffer> Password;
    PasswordSource PasswordFrom = PasswordSource::None;
    std::optional<std::string> Memo;

    // Consumes the next argument when it is one of the field options; false otherwise.
    bool Take(CommandOptions& options);
    // Takes the record's password when --ask-password or --password-stdin was given (after the
    // table's password).
    void AskIfWanted();
    // Puts every given field into `record`.
    void ApplyTo(engine::Record& record) const;

private:
    void ChoosePasswordSource(PasswordSource source);
};

// "12" as a Code; UsageError for anything that is not a whole number in 32 bits.
std::int32_t ParseCode(const std::string& text, const char* what);

// The line add and edit print: the Code, website and user name, never the password.
std::string RecordLine(const engine::Record& record);
// How a message names a record: "record 12 (example.com)", "(no website)" when it has none.
std::string RecordPhrase(const engine::Record& record);

extern const char* const kRecordOptionsHelp;

// ErrorCode::NoCurrentRecord: "No record has the Code N."
engine::EngineError NoRecord(std::int32_t code);

} // namespace vm::tools
