// Golden outputs: bytes that cvthost wrote once, reviewed, and kept below tests/fixtures/golden.
// With CVT_REGENERATE_GOLDEN=1 in the environment the tests write what cvthost gives now in
// their place, so that an intended change of output is one run and a diff to review.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {

inline bool RegeneratingGolden() {
    const char* setting = std::getenv("CVT_REGENERATE_GOLDEN");
    return setting != nullptr && std::string(setting) == "1";
}

// Compares the output with the golden file of that name, or writes it when regenerating. A
// difference is reported at its first byte, with a few bytes of both around it.
inline void ExpectGolden(const std::string& name, const std::string& output) {
    const std::string path = FixturePath("golden/" + name);
    if (RegeneratingGolden()) {
        WriteFile(path, output);
        return;
    }
    ASSERT_TRUE(Exists(path)) << path << " is missing: CVT_REGENERATE_GOLDEN=1 writes it";
    const std::string golden = ReadFile(path);
    if (golden == output) return;
    const size_t at = static_cast<size_t>(
        std::mismatch(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(std::min(golden.size(), output.size())),
                      output.begin())
            .first -
        golden.begin());
    const size_t from = at < 16 ? 0 : at - 16;
    ADD_FAILURE() << name << ": " << output.size() << " bytes where the golden file has " << golden.size()
                  << "; they differ from byte " << at << ":\n  golden: " << Escaped(golden.substr(from, 48))
                  << "\n  output: " << Escaped(output.substr(from, 48))
                  << "\n(after an intended change, CVT_REGENERATE_GOLDEN=1 writes the golden files anew)";
}

}  // namespace cvt::testing
