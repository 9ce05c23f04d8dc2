// Document pages through the cvthost binary: the page a text is stored with, the same page for
// a legacy encoding both ways, and 1252 read alike on every platform.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

// 1252's five bytes that iconv leaves undefined are the C1 controls of the same numbers, as
// Windows reads them: a file holding them comes back through a Scriva file unchanged.
TEST(CvthostPages, The1252ControlBytesComeBackThroughScrivaText) {
    ScratchDir dir;
    const std::string original = "a\x81 b\x8D c\x8F d\x90 e\x9D\r\n";
    WriteFile(dir / "in.txt", original);
    CliResult r = RunCvthost({"convert", dir / "in.txt", "-f", "text", "--code-page", "1252", "-t", "scriva-text",
                              "-o", dir / "in.wst"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", dir / "in.wst", "--code-page", "1252", "-t", "text-unformatted", "-o", dir / "back.txt"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir / "back.txt"), original);
    // In UTF-8 they are the controls themselves.
    r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "1252", "-t", "text-unformatted", "--to-code-page",
                    "UTF-8"},
                   "\x81\x9D\n");
    EXPECT_EQ(r.out, "\xC2\x81\xC2\x9D\r\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace cvt::testing
