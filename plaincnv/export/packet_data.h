// The data of the packet that the export is handling: its address, and the little-endian
// 16-bit values in it, which may stand at any byte offset.
#pragma once

#include <cstdint>
#include <cstring>

#include "plaincnv/globals.h"

inline const uint8_t* PacketData() { return gExportContext->packet->data; }

inline uint16_t ReadU16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
