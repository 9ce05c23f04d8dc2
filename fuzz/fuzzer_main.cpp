// The libFuzzer entry of one target; CVT_FUZZ_ENTRY names the target's function. A failed
// check stops the process at once, so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cvt::fuzz::AbortOnProblem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return cvt::fuzz::CVT_FUZZ_ENTRY(data, size);
}
