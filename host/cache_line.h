// The cache line of the machines the host runs on. The records that a side of the two-thread
// chain writes on every packet or byte (each Host, its streams, the state blocks it hands out,
// the text layers) are aligned to lines of their own and fill them whole, so that one side's
// writes never take the other side's line away from it.
#pragma once

#include <cstddef>

namespace cvt {

constexpr size_t kCacheLine = 64;

}  // namespace cvt
