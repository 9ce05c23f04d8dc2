// Real licence texts that the system's base packages ship, imported as plain text (160) and
// exported as unformatted text (165) in one chained pass: every byte comes back, line ends as
// CR LF, tabs as tab bytes, form feeds as form feeds.
#include <gtest/gtest.h>

#include "host/conversion.h"
#include "host/statuses.h"
#include "tests/cli/cvthost_runner.h"
#include "tests/export/export_harness.h"

namespace cvt::testing {
namespace {

TEST(RoundTrip, LicenceTextsComeBackByteForByte) {
    // GPL-3: plain text; Artistic: tabs; LGPL-2.1: form feeds.
    for (const char* name : {"GPL-3", "Artistic", "LGPL-2.1", "Apache-2.0"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("/usr/share/common-licenses/") + name;
        CVT_SKIP_UNLESS_INSTALLED(path, "base-files");
        const std::string text = ReadFile(path);
        ASSERT_FALSE(text.empty());
        TestHost test;
        test.SetInput(text);
        const ChainStatus status = RunChain(Plaincnv(), 160, Plaincnv(), 165, test.host);
        EXPECT_EQ(status.import.init, 0);
        EXPECT_TRUE(IsNormalEnd(status.import.process)) << status.import.process;
        EXPECT_EQ(status.import.close, 0);
        EXPECT_EQ(status.exportSide.init, 0);
        EXPECT_EQ(status.exportSide.process, 0);
        EXPECT_EQ(status.exportSide.close, 0);
        const std::string out = test.Output();
        EXPECT_TRUE(out == WithCrLf(text)) << "sizes " << out.size() << " and " << WithCrLf(text).size();
        EXPECT_EQ(test.host.LiveBlocks(), 0u);
    }
}

}  // namespace
}  // namespace cvt::testing
