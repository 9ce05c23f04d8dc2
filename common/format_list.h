// The list entry points' copy rule, shared by both drivers.
#pragma once

#include <cstdint>

// Copies list entries in order while fewer than capacity are copied; with a null buffer,
// returns the length of the list and writes nothing.
template <uint16_t N>
inline uint16_t CopyFormatList(const uint16_t (&list)[N], uint16_t* ids, uint16_t capacity) {
    if (ids == nullptr) return N;
    uint16_t copied = 0;
    while (copied < capacity && copied < N) {
        ids[copied] = list[copied];
        ++copied;
    }
    return copied;
}
