// cvthost's output on the examples, byte for byte against the golden files (tests/cli/golden.h).
#include <gtest/gtest.h>

#include "tests/cli/golden.h"

namespace cvt::testing {
namespace {

// Runs cvthost once for each row of a table, on a file from the examples folder, and hands its
// standard output to ExpectGolden with the name of the golden file. No row names an output file,
// so the result arrives in r.out. A row must also exit with 0 and leave standard error empty, so a
// new warning fails it even when the bytes agree.
struct GoldenCase {
    const char* golden;              // below tests/fixtures/golden
    std::vector<std::string> args;   // "@x" stands for examples/x
};

std::string Example(const std::string& arg) {
    // Searching backwards from position 0 can only match at the start, so this tests for a leading
    // '@': "@data.csv" becomes the source folder followed by /examples/data.csv, and options pass
    // unchanged.
    return arg.rfind('@', 0) == 0 ? std::string(CVT_SOURCE_DIR) + "/examples/" + arg.substr(1) : arg;
}

TEST(CvthostGolden, TheExamplesConvertAsTheGoldenFilesShow) {
    const GoldenCase cases[] = {
        {"letter.txt", {"convert", "@letter.stream", "-f", "stream", "-t", "text", "--date", "1996-03-07"}},
        {"price-list.txt", {"convert", "@price-list.stream", "-f", "stream", "-t", "text", "--date", "1996-03-07"}},
        {"records.txt", {"convert", "@records.stream", "-f", "stream", "-t", "text", "--merge", "tab-line"}},
        {"shopping-list.wst", {"convert", "@letter.txt", "-f", "text", "-t", "scriva-text"}},
        {"shopping-list.wsd", {"convert", "@letter.txt", "-f", "text", "-t", "scriva-document"}},
        {"data.tsv",
         {"convert", "@data.csv", "-f", "delimited", "-t", "delimited", "--to-field-delimiter", "\\t", "--to-quote", "'",
          "--quiet"}},
        {"data.stream", {"dump", "@data.csv", "-f", "delimited", "--quiet"}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.golden);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(Example(arg));
        const CliResult r = RunCvthost(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ExpectGolden(c.golden, r.out);
    }
}

}  // namespace
}  // namespace cvt::testing
