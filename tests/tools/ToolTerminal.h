#pragma once
// velmoran-db on a pseudo-terminal, as a user at a terminal runs it: the tests type at its prompts
// and read what it shows, in loops of their own.

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

namespace tools::test {

class ToolHome;

class ToolTerminal {
public:
    // Starts `velmoran-db ARGS` (VELMORAN_DB) in `home` on a new pseudo-terminal.
    ToolTerminal(const ToolHome& home, const QStringList& args);
    // Kills the tool if it still runs.
    ~ToolTerminal();
    ToolTerminal(const ToolTerminal&) = delete;
    ToolTerminal& operator=(const ToolTerminal&) = delete;

    bool Started() const { return FChild > 0; }
    pid_t Pid() const { return FChild; }
    // Waits up to `ms` for output and appends it to Output(); false once the terminal closed (the
    // tool ended) or broke.
    bool Read(int ms);
    const QByteArray& Output() const { return FOutput; }
    void Type(const QByteArray& keys);
    // Whether the terminal echoes what is typed now. With `keepOpen` the test holds a descriptor of
    // the terminal itself, so the flag can still be read once the tool is gone (the terminal then
    // stays open, and the tool's end is seen by Ended(), not by Read()).
    bool Echoing() const;
    void KeepOpen();
    // True once the tool ended; its wait status in Status().
    bool Ended();
    // Waits up to `ms` for the tool to end, then kills it; true when it ended by itself. Its wait
    // status is in Status() either way.
    bool Finish(int ms);
    int Status() const { return FStatus; }

private:
    pid_t FChild = -1;
    int FTerminal = -1;
    int FHeld = -1;
    bool FEnded = false;
    int FStatus = -1;
    QByteArray FOutput;
};

} // namespace tools::test
