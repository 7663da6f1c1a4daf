// velmoran-db shell: the table's password once, then commands one per line against the same key.

#include "CommandLine.h"
#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"
#include "RecordOptions.h"
#include "ShellWords.h"
#include "TavikTable.h"

#include "engine/SecretBuffer.h"

#include <cerrno>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace vm::tools {

namespace {

constexpr int kDefaultIdleSeconds = 15 * 60;

enum class Wait { Input, Idle };

// Waits for the next line; a shell left alone closes, so an unlocked table is not left at an
// unattended terminal.
Wait WaitForInput(int idleSeconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&input, 1, idleSeconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        // An error or a hang-up is left to the read, which then sees the end of input.
        return ready == 0 ? Wait::Idle : Wait::Input;
    }
}

// The words of a line are no password, but they may name records; they are wiped all the same.
struct WipedWords {
    std::vector<std::string> Words;
    ~WipedWords() {
        for (std::string& word : Words)
            engine::SecretBuffer::Wipe(word);
    }
};

} // namespace

void PrintShellHelp() {
    std::cout << "Usage: velmoran-db shell [--idle SECONDS]\n\n"
                 "Asks the table's password once, as the other commands ask it, then reads commands one\n"
                 "per line and runs each as 'velmoran-db' would, with the same options and output, without\n"
                 "asking the password again: 'search bank', 'clip 12', 'add --website x.org'. Words are\n"
                 "split as a shell splits simple words: quote a text with blanks as 'my bank' or \"my\n"
                 "bank\"; nothing else is expanded. A command that fails says why and the shell goes on.\n"
                 "A command that reads standard input (a new password, an import from -) reads the lines\n"
                 "that follow it.\n\n"
                 "The shell ends at 'quit' or 'exit', at the end of input, or after SECONDS without input\n"
                 "(default "
              << kDefaultIdleSeconds
              << ", 15 minutes). Only its memory holds the table's key, and nothing typed\n"
                 "is written to a history file.\n"
                 "Exits with the code of the last command run (0 when none ran), or 1 when the table\n"
                 "could not be opened.\n\n"
                 "Options:\n"
                 "  --idle SECONDS    end the shell after this long without input\n"
                 "  --help            show this help\n";
}

int RunShell(CommandArgs args) {
    int idleSeconds = kDefaultIdleSeconds;
    CommandOptions options(args);
    while (!options.Done()) {
        if (const auto value = options.Value("--idle")) {
            idleSeconds = ParseCode(*value, "--idle");
            if (idleSeconds < 1 || idleSeconds > 24 * 60 * 60)
                throw UsageError{"--idle takes 1 to 86400 seconds"};
        } else {
            options.RejectNext();
        }
    }

    {
        const auto table = OpenTavikTable();
        HoldTableKey(table->Path(), table->Key());
    }
    struct Forget {
        ~Forget() { ForgetTableKey(); }
    } forget;

    const bool terminal = StandardInputIsTerminal();
    if (terminal)
        std::cerr << "The table is open. Type the commands without 'velmoran-db' ('help' lists them, "
                     "'quit' ends).\n";
    int status = kExitDone;
    for (;;) {
        if (terminal)
            std::cerr << "velmoran> " << std::flush;
        if (WaitForInput(idleSeconds) == Wait::Idle) {
            std::cerr << (terminal ? "\n" : "") << "velmoran-db shell: closed after " << idleSeconds
                      << " seconds without input.\n";
            break;
        }
        const std::optional<engine::SecretBuffer> line = LineFromStandardInput();
        if (!line) {
            if (terminal)
                std::cerr << "\n";
            break;
        }
        WipedWords words;
        try {
            words.Words = SplitShellWords(line->View());
        } catch (const UsageError& error) {
            std::cerr << "velmoran-db shell: " << error.Message << "\n";
            status = kExitUsage;
            continue;
        }
        if (words.Words.empty())
            continue;
        const std::string& name = words.Words.front();
        if (name == "quit" || name == "exit")
            break;
        if (name == "shell") {
            std::cerr << "velmoran-db shell: this is the shell already.\n";
            status = kExitUsage;
            continue;
        }
        status = RunCommandLine(words.Words);
        std::cout << std::flush;
    }
    return status;
}

} // namespace vm::tools
