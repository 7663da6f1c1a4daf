// velmoran-db clip: puts a record's password on the clipboard for a while.

#include "Clipboard.h"
#include "CommandOptions.h"
#include "CommandTable.h"
#include "RecordChoice.h"
#include "RecordOneTimeCode.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <iterator>

namespace vm::tools {

namespace {

constexpr int kDefaultSeconds = 10;

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void NoteInterrupt(int) {
    gInterrupted = 1;
}

// Ctrl-C or a TERM while waiting ends the wait early, so the password still leaves the clipboard.
// A signal that ends the tool at once (SIGKILL) takes the copy with it: the tool, or the helper
// that dies with it, was all that served it. In a shell, the handlers before come back after, so
// the next command, and the shell itself, end on Ctrl-C again as before.
class InterruptsNoted {
public:
    InterruptsNoted() {
        struct sigaction handler {};
        handler.sa_handler = NoteInterrupt;
        sigemptyset(&handler.sa_mask);
        gInterrupted = 0; // an earlier clip in the same shell may have been interrupted
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &handler, &FBefore[i]);
    }
    ~InterruptsNoted() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &FBefore[i], nullptr);
    }
    InterruptsNoted(const InterruptsNoted&) = delete;
    InterruptsNoted& operator=(const InterruptsNoted&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction FBefore[std::size(kSignals)] {};
};

} // namespace

void PrintClipHelp() {
    std::cout << "Usage: velmoran-db clip [--totp] [--] TEXT [SECONDS]\n\n"
                 "Copies the password of the record TEXT names to the clipboard and takes it off again\n"
                 "after SECONDS (default "
              << kDefaultSeconds
              << "), unless something else was copied meanwhile. The command waits that\n"
                 "long and the copy lasts no longer than the command: under X11 it holds the clipboard\n"
                 "itself, under Wayland wl-copy (wl-clipboard) holds it and ends with it. The copy asks\n"
                 "clipboard managers to keep no history of it (x-kde-passwordManagerHint; under X11).\n"
                 "The password is never printed. With --totp the record's current one-time code is\n"
                 "copied instead (its secret read from the memo as 'totp' reads it).\n"
              << kRecordChoiceHelp
              << "Exits with 1, copying nothing, when TEXT names no record or several, or when there is\n"
                 "no clipboard program, or with --totp when the memo holds no usable secret.\n\n"
                 "Options:\n"
                 "  --totp            copy the one-time code instead of the password\n"
                 "  --help            show this help\n";
}

int RunClip(CommandArgs args) {
    std::optional<std::string> text;
    std::optional<int> seconds;
    bool oneTimeCode = false;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--totp")) {
            oneTimeCode = true;
            continue;
        }
        if (options.TakePositional(text))
            continue;
        if (const auto value = !seconds ? options.Positional() : std::nullopt) {
            seconds = ParseCode(*value, "SECONDS");
            if (*seconds < 1)
                throw UsageError{"SECONDS must be 1 or more"};
        } else {
            options.RejectNext();
        }
    }
    if (!text)
        throw UsageError{"give the TEXT to search for"};

    Clipboard clipboard = Clipboard::OfThisSession();
    const auto table = OpenTavikTable();
    engine::Record record = ChooseRecord(*table, *text, "nothing was copied");
    table->Close();
    engine::SecretBuffer password;
    std::string what = "password";
    if (oneTimeCode) {
        const OneTimeCode code = CurrentCodeOf(record, "nothing was copied");
        password = engine::SecretBuffer(code.Digits);
        what = "one-time code (valid " + std::to_string(code.SecondsLeft) + " more seconds)";
    } else {
        password = engine::SecretBuffer(record.Password.value_or(std::string()));
        if (record.Password)
            engine::SecretBuffer::Wipe(*record.Password);
    }
    clipboard.Put(password.View());
    const int wait = seconds.value_or(kDefaultSeconds);
    std::cout << "Copied the " << what << " of the " << RecordPhrase(record)
              << " to the clipboard; it is taken off in " << wait << (wait == 1 ? " second.\n" : " seconds.\n")
              << std::flush;
    const InterruptsNoted interrupts;
    if (clipboard.Hold(std::chrono::steady_clock::now() + std::chrono::seconds(wait), gInterrupted)) {
        clipboard.Clear();
        std::cout << "Cleared the clipboard.\n";
    } else {
        std::cout << "The clipboard holds something else now; it was left alone.\n";
    }
    return kExitDone;
}

} // namespace vm::tools
