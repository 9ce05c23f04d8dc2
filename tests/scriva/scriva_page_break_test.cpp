// The Scriva text-only import reads the hard-page word 0xF90C as the hard page that the export
// wrote it for, so that a page break survives a round trip through the format.
#include <gtest/gtest.h>

#include "host/conversion.h"
#include "host/statuses.h"
#include "tests/cli/cvthost_runner.h"
#include "tests/import/import_harness.h"
#include "tests/scriva/scriva_helpers.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

TEST(ScrivaPageBreak, HardPageWordIsAHardPageInTheRun) {
    TestHost t;
    t.SetInput(Words({'A', 0xF90C, 'B', 0xF90B, 0xF90E, 'C'}));
    t.Import(Scrivatext(), 681);
    // The other words of high byte 0xF9 still carry nothing.
    EXPECT_EQ(import::Render(t.packets()), "\"A<FF06>BC\"");
}

// Text -> Scriva text-only -> unformatted text gives the text back, form feeds included, with
// CR LF line ends.
void ExpectRoundTrip(const std::string& name, const std::string& text) {
    SCOPED_TRACE(name);
    ASSERT_NE(text.find('\f'), std::string::npos);
    TestHost in;
    in.SetInput(text);
    const ChainStatus toScriva = RunChain(Plaincnv(), 160, Scrivatext(), 681, in.host);
    EXPECT_TRUE(IsNormalEnd(toScriva.import.process));
    EXPECT_EQ(toScriva.exportSide.process, 0);

    TestHost out;
    out.SetInput(in.Output());
    const ChainStatus toText = RunChain(Scrivatext(), 681, Plaincnv(), 165, out.host);
    EXPECT_EQ(toText.import.process, kStatusEndOfInput);
    EXPECT_EQ(toText.exportSide.process, 0);
    EXPECT_EQ(toText.exportSide.close, 0);
    const std::string result = out.Output(), expected = WithCrLf(text);
    EXPECT_EQ(result.size(), expected.size());
    EXPECT_TRUE(result == expected)
        << "first difference at byte "
        << std::mismatch(result.begin(), result.end(), expected.begin(), expected.end()).first - result.begin();
    EXPECT_EQ(in.host.LiveBlocks() + out.host.LiveBlocks(), 0u);
}

TEST(ScrivaPageBreak, GplExcerptKeepsItsFormFeed) {
    ExpectRoundTrip("gpl-1-excerpt.txt", ReadFixture("scriva/gpl-1-excerpt.txt"));
}

TEST(ScrivaPageBreak, LicenceTextsWithFormFeedsRoundTrip) {
    for (const char* name : {"GPL-1", "LGPL-2.1"}) {
        const std::string path = std::string("/usr/share/common-licenses/") + name;
        CVT_SKIP_UNLESS_INSTALLED(path, "base-files");
        ExpectRoundTrip(path, ReadFile(path));
    }
}

}  // namespace
}  // namespace cvt::testing
