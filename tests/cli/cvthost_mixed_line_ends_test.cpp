// Delimited text whose line ends are of two kinds: the import takes only the record delimiter
// as a record's end, so a line end of the other kind joins two records; cvthost says where.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

TEST(CvthostMixedLineEnds, ALineEndThatIsNotTheRecordDelimiterIsWarnedOf) {
    struct Case {
        const char* input;
        std::vector<std::string> options;
        const char* warning;  // "" when none is expected
    };
    const Case cases[] = {
        {"a,b\nc,d\r\ne,f\n", {}, "line 2 ends in CR LF, not the record delimiter LF"},
        {"a,b\r\nc,d\ne,f\r\n", {}, "line 2 ends in LF, not the record delimiter CR LF"},
        {"a,b\rc,d\r\n", {}, "line 2 ends in CR LF, not the record delimiter CR"},
        {"a,b\r\nc,d\r\n", {"--record-delimiter", "\\n"}, "line 1 ends in CR LF, not the record delimiter LF"},
        // Line ends inside quotes are the field's own, of any kind; a line counts as one line.
        {"a,\"x\r\ny\nz\"\r\nc,d\r\n", {}, ""},
        {"a,b\nc,d\n", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> args = {"convert", "-", "-f", "csv", "-t", "csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCvthost(args, c.input);
        EXPECT_EQ(r.exit, 0) << r.err;
        if (*c.warning == '\0') {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(std::string("warning: standard input: ") + c.warning +
                                 ": read as a line end inside a field, its record runs on into the next"),
                      std::string::npos)
                << r.err;
        }
    }
}

}  // namespace
}  // namespace cvt::testing
