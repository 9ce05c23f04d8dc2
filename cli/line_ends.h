// An output layer that writes every CR LF of the stream as LF, for --to-line-ends lf. A CR at
// the end of one block waits for the first byte of the next.
#pragma once

#include <memory>

#include "host/streams.h"

namespace cvt::cli {

class LfLineEndOutput : public OutputStream {
public:
    explicit LfLineEndOutput(std::unique_ptr<OutputStream> next) : next_(std::move(next)) {}

    // Flushes this layer, writes a CR still waiting, and flushes the next stream; the status of
    // the whole (0 when every write went well).
    uint16_t Finish();
    const OutputStream& next() const { return *next_; }

protected:
    bool Emit(const uint8_t* bytes, size_t size) override;

private:
    bool Put(uint8_t byte);
    std::unique_ptr<OutputStream> next_;
    bool pendingCr_ = false;
};

}  // namespace cvt::cli
