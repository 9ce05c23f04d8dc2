// The progress line.
#include "cli/progress.h"

#include <cstdio>
#include <ctime>

#include "host/platform.h"

namespace cvt::cli {
namespace {

constexpr double kFirstShow = 0.5;  // seconds before the line appears
constexpr double kInterval = 0.2;   // seconds between updates on a terminal
constexpr double kPlainInterval = 1.0;  // seconds between plain lines elsewhere

double Now() { return platform::MonotonicSeconds(); }

// The unit follows the size: 1572864 bytes print as 1.5 MiB, while anything under 1 MiB is in
// whole KiB, so 500 bytes print as 0 KiB.
void Bytes(char* out, size_t size, double bytes) {
    if (bytes >= 1024.0 * 1024 * 1024) std::snprintf(out, size, "%.1f GiB", bytes / (1024.0 * 1024 * 1024));
    else if (bytes >= 1024.0 * 1024) std::snprintf(out, size, "%.1f MiB", bytes / (1024.0 * 1024));
    else std::snprintf(out, size, "%.0f KiB", bytes / 1024.0);
}

}  // namespace

Progress::Progress(const InputStream* input, bool enabled, bool terminal)
    : input_(input), enabled_(enabled), terminal_(terminal) {
    start_ = lastShow_ = Now();
}

Progress::~Progress() { Finish(); }

void Progress::Show(bool last) {
    const double now = Now();
    const double interval = terminal_ ? kInterval : kPlainInterval;
    // The first wait runs from construction; the interval counts only once a line is out. A true
    // last skips both waits.
    if (!last && (now - start_ < kFirstShow || (shown_ && now - lastShow_ < interval))) return;
    lastShow_ = now;
    const double done = static_cast<double>(position_ ? position_() : input_->BytesRead());
    const double total = static_cast<double>(input_->Size());
    // The average since construction, not the current speed: 30 MiB after 10 seconds is 3.0 MiB/s.
    // A clock that has not moved gives 0 instead of dividing by zero.
    const double rate = now > start_ ? done / (now - start_) : 0;
    char doneText[32], totalText[32], rateText[32];
    Bytes(doneText, sizeof doneText, done);
    Bytes(rateText, sizeof rateText, rate);
    // On a terminal: back to the line's start and clear it; elsewhere one line each time.
    const char* start = terminal_ ? "\r\033[K" : "cvthost: progress: ";
    const char* end = terminal_ ? "" : "\n";
    // A total of 0 leaves out the percentage, which would divide by it.
    if (total > 0) {
        Bytes(totalText, sizeof totalText, total);
        std::fprintf(stderr, "%s%s of %s (%.0f%%), %s/s%s", start, doneText, totalText, 100.0 * done / total, rateText,
                     end);
    } else {
        std::fprintf(stderr, "%s%s, %s/s%s", start, doneText, rateText, end);
    }
    shown_ = true;
}

// Clearing enabled_ stops Tick from drawing again; clearing shown_ makes a repeated call, such as
// the destructor's after an explicit one, write nothing.
void Progress::Finish() {
    if (shown_ && terminal_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
    enabled_ = false;
}

}  // namespace cvt::cli
