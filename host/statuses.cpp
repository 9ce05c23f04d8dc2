// The host's statuses: which end an import normally, and how messages show them.
#include "host/statuses.h"

#include <cstdio>

#include "common/stream_codes.h"

namespace cvt {

// Classifies and words 16-bit statuses without keeping state; zero is no normal end here, so
// callers must tell it from a failure themselves.
bool IsNormalEnd(uint16_t status) { return status == kStatusEndOfInput || status == stream::kStatusEndMark; }

std::string StatusText(uint16_t status) {
    // Six characters and the terminator take 7 of the 8 bytes, as a 16-bit value never needs more
    // than four hex digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", status);
    const char* meaning = nullptr;
    switch (status) {
    case kStatusEndOfInput: meaning = "end of input"; break;
    case kStatusReadError: meaning = "read error"; break;
    case kStatusWriteError: meaning = "write error"; break;
    case kStatusNoMemory: meaning = "out of memory"; break;
    case kStatusOddByte: meaning = "odd byte at the end"; break;
    case kStatusBadArgument: meaning = "bad argument to a host service"; break;
    case stream::kStatusEndMark: meaning = "end mark"; break;
    // A status without wording leaves meaning null and shows as bare hex, 0x8006 for example.
    default: break;
    }
    return meaning ? std::string(hex) + " (" + meaning + ")" : std::string(hex);
}

}  // namespace cvt
