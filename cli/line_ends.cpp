// CR LF to LF or CR on output.
#include "cli/line_ends.h"

namespace cvt::cli {

// Turns each CR LF into the chosen byte by holding a CR until the next byte shows whether it
// belongs to a pair, and passes the rest through Put, which copies the next stream's error.
bool LineEndOutput::Put(uint8_t byte) {
    if (next_->WriteByte(byte) == 0) return true;
    error_ = next_->error();
    return false;
}

bool LineEndOutput::Emit(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = bytes[i];
        if (pendingCr_) {
            pendingCr_ = false;
            if (byte == '\n') {
                if (!Put(lineEnd_)) return false;
                continue;
            }
            if (!Put('\r')) return false;
        }
        if (byte == '\r') {
            pendingCr_ = true;
            continue;
        }
        if (!Put(byte)) return false;
    }
    return true;
}

// Flush comes first because it can still leave a CR pending through Emit; that last CR is written
// unchanged.
uint16_t LineEndOutput::Finish() {
    if (const uint16_t status = Flush()) return status;
    if (pendingCr_) {
        pendingCr_ = false;
        if (!Put('\r')) return next_->status();
    }
    return next_->Flush();
}

}  // namespace cvt::cli
