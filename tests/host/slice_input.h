// An input stream that hands over its bytes a few at a time, for the tests that feed the host's
// stream layers in slices: every refill boundary is then a place the layer above must resume.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "host/streams.h"

namespace cvt::testing {

// What a SliceInput tells beside its bytes: its size (a file's, which decoding ahead asks for;
// else unknown, as a pipe's), and a read error once failAt bytes have been handed over.
struct SliceOptions {
    bool sized = false;
    size_t failAt = std::string::npos;
};

// Input that hands over at most `slice` bytes per refill.
class SliceInput : public InputStream {
public:
    SliceInput(std::string bytes, size_t slice, SliceOptions options = {})
        : bytes_(std::move(bytes)), slice_(slice), options_(options) {}
    int64_t Size() const override { return options_.sized ? static_cast<int64_t>(bytes_.size()) : -1; }

protected:
    long Fill(uint8_t* into, size_t max) override {
        if (at_ == options_.failAt) {
            error_ = "text.txt: broken";
            return -1;
        }
        const size_t n = std::min({slice_, max, bytes_.size() - at_, options_.failAt - at_});
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }

private:
    std::string bytes_;
    size_t slice_;
    SliceOptions options_;
    size_t at_ = 0;
};

}  // namespace cvt::testing
