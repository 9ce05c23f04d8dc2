// The report's byte counts are the files' own, also where UTF-8 is read and written through a
// document page whose bytes the drivers see.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

TEST(CvthostReportBytes, AreTheBytesOfTheInputAndOutputFiles) {
    ScratchDir dir;
    const std::string text = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n";  // 13 bytes of UTF-8
    WriteFile(dir / "in.txt", text);
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--to-line-ends", "lf"}}) {
        std::vector<std::string> args = {"convert", dir / "in.txt", "-q",  "-t",
                                         "text-unformatted", "-o", dir / "out.txt", "--report", "-"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult r = RunCvthost(args);
        ASSERT_EQ(r.exit, 0) << r.err;
        const std::string written = ReadFile(dir / "out.txt");
        EXPECT_NE(r.out.find("\"bytes_in\":13,\"bytes_out\":" + std::to_string(written.size()) + ","),
                  std::string::npos)
            << r.out;
    }
}

}  // namespace
}  // namespace cvt::testing
