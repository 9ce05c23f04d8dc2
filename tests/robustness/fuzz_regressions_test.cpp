// Every input that ever made a fuzz target report a fault (fuzz/regressions/<target>/), run
// again through the same target and its checks. A fault that returns fails here, in the plain
// build by the target's own checks and in the sanitized build also by the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace cvt::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const std::string& target) {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(CVT_SOURCE_DIR) / "fuzz" / "regressions" / target;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzRegressions, EveryKeptInputPassesItsTarget) {
    for (const Target& target : Targets()) {
        for (const fs::path& file : Inputs(target.name)) {
            SCOPED_TRACE(std::string(target.name) + "/" + file.filename().string());
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            try {
                target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            } catch (const CheckFailure& failure) {
                ADD_FAILURE() << failure.what();
            }
        }
    }
    // The folder holds inputs for the targets by name; a folder that names no target is a slip.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(CVT_SOURCE_DIR) / "fuzz" / "regressions")) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::any_of(Targets().begin(), Targets().end(), [&](const Target& t) { return name == t.name; }))
            << "fuzz/regressions/" << name << " names no target";
    }
}

}  // namespace
}  // namespace cvt::fuzz
