// NUL bytes counted, and substituted where they are carried.
#include "host/nul_input.h"

#include <algorithm>
#include <cstring>

namespace cvt {

// Passes blocks on from the source while recording the offset of each NUL, and overwrites the NULs
// when a substitute is set. A filled block can reach past the reader's position, so the queries
// compare the recorded offsets with BytesRead.
NulInput::NulInput(std::unique_ptr<InputStream> source, uint8_t substitute)
    : source_(std::move(source)), substitute_(substitute) {}

long NulInput::Fill(uint8_t* into, size_t max) {
    const long got = source_->ReadBlock(into, max);
    if (got < 0) {
        error_ = source_->error();
        return got;
    }
    // Offsets before the history that can still be stepped back over are only counted.
    const uint64_t position = BytesRead();
    const uint64_t floor = position > kUnreadHistory ? position - kUnreadHistory : 0;
    const auto kept = std::lower_bound(recent_.begin(), recent_.end(), floor);
    // Offsets dropped from the list move into this count, so NulsRead still includes them.
    before_ += static_cast<uint64_t>(kept - recent_.begin());
    recent_.erase(recent_.begin(), kept);
    for (uint8_t* at = into; (at = static_cast<uint8_t*>(std::memchr(at, 0, into + got - at))) != nullptr; ++at) {
        const uint64_t offset = filled_ + static_cast<uint64_t>(at - into);
        if (firstNul_ < 0) firstNul_ = static_cast<int64_t>(offset);
        recent_.push_back(offset);
        if (substitute_ != 0) *at = substitute_;
        if (at + 1 == into + got) break;
    }
    filled_ += static_cast<uint64_t>(got);
    return got;
}

bool NulInput::LastWasSubstitute() const {
    const uint64_t position = BytesRead();
    if (substitute_ == 0 || position == 0) return false;
    // Looked up by offset, not by value, so an input byte that equals the substitute is not
    // mistaken for a NUL.
    return std::binary_search(recent_.begin(), recent_.end(), position - 1);
}

uint64_t NulInput::NulsRead() const {
    const uint64_t position = BytesRead();
    // With before_ at 2, offsets 12, 15 and 20 listed and position 16, the result is 4.
    return before_ + static_cast<uint64_t>(std::lower_bound(recent_.begin(), recent_.end(), position) - recent_.begin());
}

}  // namespace cvt
