// The reference host's own statuses. Any non-zero status stops a driver's current step; these
// are the values this host returns, chosen apart from the import's end-mark status 0x8229.
#pragma once

#include <cstdint>
#include <string>

namespace cvt {

constexpr uint16_t kStatusEndOfInput = 0x8001;  // ReadByte/ReadWord past the last byte
constexpr uint16_t kStatusReadError = 0x8002;   // the input could not be read
constexpr uint16_t kStatusWriteError = 0x8003;  // the output could not be written
constexpr uint16_t kStatusNoMemory = 0x8004;    // an allocation service could not allocate
constexpr uint16_t kStatusOddByte = 0x8005;     // ReadWord found one lone byte at the end
constexpr uint16_t kStatusBadArgument = 0x8007; // a service was called with an unknown handle or block

// True for the statuses with which an import normally ends: the end of the input and the
// plain-text import's end mark.
bool IsNormalEnd(uint16_t status);

// "0x8003 (write error)": a status for messages, with its meaning where it is one of these or
// the end mark.
std::string StatusText(uint16_t status);

}  // namespace cvt
