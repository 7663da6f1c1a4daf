// velmoran-db totp: prints a record's current one-time code.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "RecordChoice.h"
#include "RecordOneTimeCode.h"
#include "TavikTable.h"

#include <iostream>

namespace vm::tools {

void PrintTotpHelp() {
    std::cout << "Usage: velmoran-db totp [--] TEXT\n\n"
                 "Prints the current one-time code (RFC 6238) of the record TEXT names and the seconds\n"
                 "it stays valid, as \"CODE (N seconds left)\". The secret is taken from the record's\n"
                 "memo: a line otpauth://totp/...?secret=...; a line 'TOTP: ' followed by such a URI or by\n"
                 "a base32 secret, as the KDBX and CSV imports write it; or the lines 'TOTP Seed: ' and\n"
                 "'TOTP Settings: PERIOD;DIGITS'. SHA1, SHA256 and SHA512, 6 to 8 digits and any period\n"
                 "are understood; a base32 secret may be in any letter case, with spaces and '=' padding.\n"
              << kRecordChoiceHelp
              << "Exits with 1 when TEXT names no record or several, or when the record's memo holds no\n"
                 "secret or one that cannot be used (the message says why; the secret is never printed).\n\n"
                 "Options:\n"
                 "  --help            show this help\n";
}

int RunTotp(CommandArgs args) {
    std::optional<std::string> text;
    CommandOptions options(args);
    while (!options.Done())
        if (!options.TakePositional(text))
            options.RejectNext();
    if (!text)
        throw UsageError{"give the TEXT that names the record"};

    const auto table = OpenTavikTable();
    engine::Record record = ChooseRecord(*table, *text, "no code was made");
    table->Close();
    const OneTimeCode code = CurrentCodeOf(record, "no code was made");
    std::cout << code.Digits << " (" << code.SecondsLeft << (code.SecondsLeft == 1 ? " second" : " seconds")
              << " left)\n";
    return kExitDone;
}

} // namespace vm::tools
