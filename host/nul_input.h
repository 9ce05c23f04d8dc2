// The input layer right under the plain-text import that accounts for NUL bytes, which the
// import drops: it counts the NULs the import reads, with the offset of the first, and in a
// conversion that carries them hands the import a substitute byte in place of each, which
// the character model maps to the value that carries U+0000 (CodePageCharacterModel::CarryNul).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/streams.h"

namespace cvt {

class NulInput : public InputStream {
public:
    // substitute: the byte handed over for each NUL, or 0 to hand the NULs over as they are.
    NulInput(std::unique_ptr<InputStream> source, uint8_t substitute);
    int64_t Size() const override { return source_->Size(); }
    InputStream& source() { return *source_; }

    // True when the byte last delivered (the one before the current position) stood for a NUL.
    bool LastWasSubstitute() const;
    // NUL bytes before the current position, and the offset in this stream of the first
    // (-1 when none).
    uint64_t NulsRead() const;
    int64_t firstNul() const { return firstNul_; }

protected:
    long Fill(uint8_t* into, size_t max) override;

private:
    std::unique_ptr<InputStream> source_;
    uint8_t substitute_;
    // Offsets of the NULs that the stream can still deliver again (the unread history and the
    // bytes filled since), ascending, and the number of NULs before them.
    std::vector<uint64_t> recent_;
    uint64_t before_ = 0;
    uint64_t filled_ = 0;      // bytes filled so far: the offset of the next block
    int64_t firstNul_ = -1;
};

}  // namespace cvt
