// A 64-bit FNV-1a digest of bytes, for expectations that were made on Linux by a program the
// other platform lacks (Python's csv module) and are kept in the tests as digests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace cvt::testing {

inline std::string Digest(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace cvt::testing
