// Progress of a long conversion on standard error: bytes read of the total and the rate.
// Nothing is shown for the first half second, so short conversions stay quiet. On a terminal
// the line is redrawn in place; elsewhere (a pipe, a file) a plain line is written at most once
// a second, without control sequences.
#pragma once

#include <cstdint>
#include <functional>

#include "host/conversion.h"
#include "host/streams.h"

namespace cvt::cli {

class Progress : public ProgressHook {
public:
    Progress(const InputStream* input, bool enabled, bool terminal);
    ~Progress() override;  // clears the line

    // Called often (once a packet); looks at the clock every 64 calls.
    void Tick() override {
        if (enabled_ && (++ticks_ & 63) == 0) Show(false);
    }
    void FollowPosition(std::function<uint64_t()> position) override { position_ = std::move(position); }
    void Finish();

private:
    void Show(bool last);
    const InputStream* input_;
    std::function<uint64_t()> position_;  // asked instead of input_ while it is set
    bool enabled_;
    bool terminal_;
    bool shown_ = false;
    uint32_t ticks_ = 0;
    double start_ = 0;
    double lastShow_ = 0;
};

}  // namespace cvt::cli
