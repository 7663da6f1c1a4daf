// velmoran-db clip: puts a record's password on the clipboard for a while.

#include "Clipboard.h"
#include "CommandOptions.h"
#include "CommandTable.h"
#include "RecordChoice.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <iterator>
#include <thread>

namespace vm::tools {

namespace {

constexpr int kDefaultSeconds = 10;

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void NoteInterrupt(int) {
    gInterrupted = 1;
}

// Ctrl-C or a TERM while waiting ends the wait early, so the password still leaves the clipboard.
void WaitUnlessInterrupted(int seconds) {
    struct sigaction handler {};
    handler.sa_handler = NoteInterrupt;
    sigemptyset(&handler.sa_mask);
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[std::size(kSignals)] {};
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &handler, &before[i]);
    gInterrupted = 0; // an earlier clip in the same shell may have been interrupted
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!gInterrupted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // In a shell the next command, and the shell itself, end on Ctrl-C again as before.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &before[i], nullptr);
}

} // namespace

void PrintClipHelp() {
    std::cout << "Usage: velmoran-db clip [--] TEXT [SECONDS]\n\n"
                 "Copies the password of the record TEXT names to the clipboard (through wl-copy under\n"
                 "Wayland or xclip under X11) and takes it off again after SECONDS (default "
              << kDefaultSeconds
              << "),\n"
                 "unless something else was copied meanwhile. The command waits that long. The password\n"
                 "is never printed.\n"
              << kRecordChoiceHelp
              << "Exits with 1, copying nothing, when TEXT names no record or several, or when there is\n"
                 "no clipboard program.\n\n"
                 "Options:\n"
                 "  --help            show this help\n";
}

int RunClip(CommandArgs args) {
    std::optional<std::string> text;
    std::optional<int> seconds;
    CommandOptions options(args);
    while (!options.Done()) {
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

    const Clipboard clipboard = Clipboard::OfThisSession();
    const auto table = OpenTavikTable();
    engine::Record record = ChooseRecord(*table, *text, "nothing was copied");
    const engine::SecretBuffer password(record.Password.value_or(std::string()));
    if (record.Password)
        engine::SecretBuffer::Wipe(*record.Password);
    table->Close();
    clipboard.Put(password.View());
    const int wait = seconds.value_or(kDefaultSeconds);
    std::cout << "Copied the password of " << RecordLine(record) << " to the clipboard; it is taken off in "
              << wait << (wait == 1 ? " second.\n" : " seconds.\n")
              << std::flush;
    WaitUnlessInterrupted(wait);
    const std::optional<engine::SecretBuffer> now = clipboard.Read();
    if (now && now->View() == password.View()) {
        clipboard.Clear();
        std::cout << "Cleared the clipboard.\n";
    } else {
        std::cout << "The clipboard holds something else now; it was left alone.\n";
    }
    return kExitDone;
}

} // namespace vm::tools
