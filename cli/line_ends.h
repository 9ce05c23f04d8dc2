// An output layer that writes every CR LF of the stream as one line-end byte of the user's
// choice, LF or CR, for --to-line-ends. A CR at the end of one block waits for the first byte
// of the next.
#pragma once

#include <cstdint>
#include <memory>

#include "host/streams.h"

namespace cvt::cli {

class LineEndOutput : public OutputStream {
public:
    // lineEnd: the byte written for each CR LF ('\n' or '\r').
    LineEndOutput(std::unique_ptr<OutputStream> next, uint8_t lineEnd) : next_(std::move(next)), lineEnd_(lineEnd) {}

    // Flushes this layer, writes a CR still waiting, and flushes the next stream; the status of
    // the whole (0 when every write went well).
    uint16_t Finish();
    const OutputStream& next() const { return *next_; }

protected:
    bool Emit(const uint8_t* bytes, size_t size) override;

private:
    bool Put(uint8_t byte);
    std::unique_ptr<OutputStream> next_;
    uint8_t lineEnd_;
    bool pendingCr_ = false;
};

}  // namespace cvt::cli
