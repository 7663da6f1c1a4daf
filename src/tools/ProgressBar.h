#pragma once
// A one-line progress bar for work that takes more than a moment. It draws only on a terminal,
// first after half a second and then at most ten times a second, so short runs and redirected
// output stay silent. VELMORAN_PROGRESS_FIRST_DRAW_MS moves the first draw, so that tests on a
// terminal see the bar however fast the machine is.

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace vm::tools {

struct ProgressPosition {
    std::uint64_t Done = 0;
    std::uint64_t Total = 0; // 0: unknown, shown as no progress
};

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::chrono::milliseconds kFirstDraw{500};
    static constexpr std::chrono::milliseconds kRedraw{100};

    // `position` is asked only when a redraw is due, so it may be costly (a file offset).
    ProgressBar(std::string label, std::function<ProgressPosition()> position, std::ostream& out,
                bool terminal, Now now = Clock::now, std::chrono::milliseconds firstDraw = kFirstDraw);
    // On standard error, when that is a terminal.
    static ProgressBar OnStandardError(std::string label, std::function<ProgressPosition()> position);
    // Ends the bar's line when one was drawn, so that a message after it starts on a line of its own.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Called for every unit of work: cheap unless a redraw is due.
    void Tick();
    // Shows the bar full when it was drawn at all, and ends its line.
    void Finish();

    bool Drawn() const { return FDrawn; }

private:
    void Draw(ProgressPosition position);

    std::string FLabel;
    std::function<ProgressPosition()> FPosition;
    std::ostream* FOut;
    bool FTerminal;
    Now FNow;
    std::chrono::milliseconds FFirstDraw;
    Clock::time_point FStart;
    Clock::time_point FLastDraw;
    bool FDrawn = false;
    bool FEnded = false;
};

} // namespace vm::tools
