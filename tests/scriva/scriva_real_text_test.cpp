// Real text that nobody here wrote, taken through the plain-text import, the Scriva text-only
// driver in both directions and the unformatted plain-text export, comes back with the same
// characters, tabs and line ends.
#include <gtest/gtest.h>

#include "host/conversion.h"
#include "host/statuses.h"
#include "tests/scriva/scriva_helpers.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

constexpr uint16_t kPlainFormat = 160;
constexpr uint16_t kUnformattedFormat = 165;

// Text -> Scriva text-only -> unformatted text, each leg one chained pass on its own host.
void ExpectRoundTrip(const char* name) {
    SCOPED_TRACE(name);
    const std::string text = ReadFixture(name);
    ASSERT_GT(text.size(), 4096u);  // several full text runs on the way

    TestHost in;
    in.SetInput(text);
    const ChainStatus toScriva =
        RunChain(Plaincnv(), kPlainFormat, Scrivatext(), kScrivaTextFormat, in.host);
    EXPECT_TRUE(IsNormalEnd(toScriva.import.process));
    EXPECT_EQ(toScriva.exportSide.process, 0);
    const std::string scriva = in.Output();
    // Every byte of the text is one word: a character, the tab word or the hard-return word.
    ASSERT_EQ(scriva.size(), 2 * text.size());

    TestHost out;
    out.SetInput(scriva);
    const ChainStatus toText =
        RunChain(Scrivatext(), kScrivaTextFormat, Plaincnv(), kUnformattedFormat, out.host);
    EXPECT_EQ(toText.import.process, kStatusEndOfInput);
    EXPECT_EQ(toText.exportSide.process, 0);
    EXPECT_EQ(toText.exportSide.close, 0);
    EXPECT_EQ(out.Output(), WithCrLf(text));
    EXPECT_EQ(in.host.LiveBlocks() + out.host.LiveBlocks(), 0u);
}

TEST(ScrivaRoundTrip, RealTextThroughScrivaAndBack) { ExpectRoundTrip("scriva/apache-2.0.txt"); }

// Tab bytes go out as the tab word, come back as a left tab function and are written as tab
// bytes again by the unformatted export.
TEST(ScrivaRoundTrip, RealTextWithTabsThroughScrivaAndBack) { ExpectRoundTrip("scriva/artistic.txt"); }

}  // namespace
}  // namespace cvt::testing
