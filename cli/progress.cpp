// The progress line.
#include "cli/progress.h"

#include <cstdio>
#include <ctime>

namespace cvt::cli {
namespace {

constexpr double kFirstShow = 0.5;  // seconds before the line appears
constexpr double kInterval = 0.2;   // seconds between updates

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Bytes(char* out, size_t size, double bytes) {
    if (bytes >= 1024.0 * 1024 * 1024) std::snprintf(out, size, "%.1f GiB", bytes / (1024.0 * 1024 * 1024));
    else if (bytes >= 1024.0 * 1024) std::snprintf(out, size, "%.1f MiB", bytes / (1024.0 * 1024));
    else std::snprintf(out, size, "%.0f KiB", bytes / 1024.0);
}

}  // namespace

Progress::Progress(const InputStream* input, bool enabled) : input_(input), enabled_(enabled) {
    start_ = lastShow_ = Now();
}

Progress::~Progress() { Finish(); }

void Progress::Show(bool last) {
    const double now = Now();
    if (!last && (now - start_ < kFirstShow || now - lastShow_ < kInterval)) return;
    lastShow_ = now;
    const double done = static_cast<double>(input_->BytesRead());
    const double total = static_cast<double>(input_->Size());
    const double rate = now > start_ ? done / (now - start_) : 0;
    char doneText[32], totalText[32], rateText[32];
    Bytes(doneText, sizeof doneText, done);
    Bytes(rateText, sizeof rateText, rate);
    if (total > 0) {
        Bytes(totalText, sizeof totalText, total);
        std::fprintf(stderr, "\r\033[K%s of %s (%.0f%%), %s/s", doneText, totalText, 100.0 * done / total, rateText);
    } else {
        std::fprintf(stderr, "\r\033[K%s, %s/s", doneText, rateText);
    }
    shown_ = true;
}

void Progress::Finish() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
    enabled_ = false;
}

}  // namespace cvt::cli
