// The NUL layer under the plain-text import: NULs counted as they are read, whatever the
// refills and steps back, and substituted where they are carried.
#include <gtest/gtest.h>

#include "host/nul_input.h"
#include "tests/host/slice_input.h"

namespace cvt {
namespace {

TEST(NulInput, CountsTheNulsReadAndSubstitutesThemInSlices) {
    const std::string bytes = std::string("a\0b", 3) + std::string(70, 'x') + std::string("\0\0c", 3);
    for (size_t slice : {1, 2, 5, 100}) {
        for (uint8_t substitute : {0, 0x7F}) {
            SCOPED_TRACE(std::to_string(slice) + " " + std::to_string(substitute));
            NulInput in(std::make_unique<testing::SliceInput>(bytes, slice), substitute);
            std::string read;
            uint8_t byte = 0;
            std::vector<bool> stoodForNul;
            while (in.ReadByte(&byte) == 0) {
                read.push_back(static_cast<char>(byte));
                stoodForNul.push_back(in.LastWasSubstitute());
                if (read.size() == 2) {
                    EXPECT_EQ(in.NulsRead(), 1u);
                }
            }
            std::string expected = bytes;
            if (substitute != 0)
                for (char& c : expected)
                    if (c == '\0') c = '\x7F';
            EXPECT_EQ(read, expected);
            EXPECT_EQ(in.NulsRead(), 3u);
            EXPECT_EQ(in.firstNul(), 1);
            for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(stoodForNul[i], substitute != 0 && bytes[i] == '\0') << i;
            // Stepping back over the last NULs: they are no longer read, and the byte before is
            // still known for what it stood for.
            for (int i = 0; i < 2; ++i) ASSERT_EQ(in.UnreadByte(), 0);
            EXPECT_EQ(in.NulsRead(), 2u);
            EXPECT_EQ(in.LastWasSubstitute(), substitute != 0);
        }
    }
}

}  // namespace
}  // namespace cvt
