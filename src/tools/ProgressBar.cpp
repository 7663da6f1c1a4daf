#include "ProgressBar.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace vm::tools {

namespace {

constexpr int kBarWidth = 30;

std::chrono::milliseconds FirstDrawFromEnvironment() {
    const char* text = std::getenv("VELMORAN_PROGRESS_FIRST_DRAW_MS");
    if (text == nullptr)
        return ProgressBar::kFirstDraw;
    unsigned milliseconds = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, milliseconds);
    if (error != std::errc() || stop != end || text == end)
        return ProgressBar::kFirstDraw;
    return std::chrono::milliseconds(milliseconds);
}

} // namespace

ProgressBar::ProgressBar(std::string label, std::function<ProgressPosition()> position, std::ostream& out,
                         bool terminal, Now now, std::chrono::milliseconds firstDraw)
    : FLabel(std::move(label)), FPosition(std::move(position)), FOut(&out), FTerminal(terminal),
      FNow(std::move(now)), FFirstDraw(firstDraw) {
    if (FTerminal)
        FStart = FNow();
}

ProgressBar ProgressBar::OnStandardError(std::string label, std::function<ProgressPosition()> position) {
    return ProgressBar(std::move(label), std::move(position), std::cerr, ::isatty(STDERR_FILENO) == 1,
                       Clock::now, FirstDrawFromEnvironment());
}

ProgressBar::~ProgressBar() {
    if (FDrawn && !FEnded)
        *FOut << '\n' << std::flush;
}

void ProgressBar::Tick() {
    if (!FTerminal || FEnded)
        return;
    const Clock::time_point now = FNow();
    if (now - FStart < FFirstDraw || (FDrawn && now - FLastDraw < kRedraw))
        return;
    FLastDraw = now;
    Draw(FPosition());
}

void ProgressBar::Finish() {
    if (!FDrawn || FEnded)
        return;
    ProgressPosition all = FPosition();
    all.Done = all.Total;
    Draw(all);
    *FOut << '\n' << std::flush;
    FEnded = true;
}

void ProgressBar::Draw(ProgressPosition position) {
    const std::uint64_t done = std::min(position.Done, position.Total);
    const int percent = position.Total == 0 ? 0 : static_cast<int>(done * 100 / position.Total);
    const int filled = percent * kBarWidth / 100;
    std::string line = "\r" + FLabel + " [" + std::string(filled, '#') +
                       std::string(kBarWidth - filled, '.') + "] " +
                       std::string(percent < 10    ? 2
                                   : percent < 100 ? 1
                                                   : 0,
                                   ' ') +
                       std::to_string(percent) + "%";
    *FOut << line << std::flush;
    FDrawn = true;
}

} // namespace vm::tools
