// An input stream that hands over its bytes a few at a time, for the tests that feed the host's
// stream layers in slices: every refill boundary is then a place the layer above must resume.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "host/streams.h"

namespace cvt::testing {

// Input that hands over at most `slice` bytes per refill.
class SliceInput : public InputStream {
public:
    SliceInput(std::string bytes, size_t slice) : bytes_(std::move(bytes)), slice_(slice) {}

protected:
    long Fill(uint8_t* into, size_t max) override {
        const size_t n = std::min({slice_, max, bytes_.size() - at_});
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }

private:
    std::string bytes_;
    size_t slice_;
    size_t at_ = 0;
};

}  // namespace cvt::testing
