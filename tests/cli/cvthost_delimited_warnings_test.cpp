// Delimited text that the import reads otherwise than a reader of CSV would, told with its line:
// line ends of two kinds (the import takes only the record delimiter as a record's end, so a line
// end of the other kind joins two records), and a quote in the middle of a field (the import
// drops it and reads on to the next quote as one field's text).
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

TEST(CvthostDelimitedWarnings, ALineEndThatIsNotTheRecordDelimiterIsWarnedOf) {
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
        // The way out that the warning names: CR is stripped, and every line end is LF.
        {"a,b\nc,d\r\ne,f\n", {"--record-delimiter", "\\n", "--strip", "\\r"}, ""},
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

TEST(CvthostDelimitedWarnings, AQuoteThatIsNoFieldsQuoteIsWarnedOf) {
    const std::string inside = "a quote inside a field opens a quoted stretch: the quote is dropped";
    const std::string unclosed = "a quote opens a quoted stretch that never closes: the rest of the input is one field";
    struct Case {
        const char* input;
        const char* from;
        std::string warning;  // after "line N: "; "" when none is expected
    };
    const Case cases[] = {
        {"id\tname\n1\t3.5\" floppy\n2\tdisk\n", "tsv", "line 2: " + inside},
        {"a,b\r\nc,\"d\r\ne\"\r\nf,g h\"i\"\r\n", "csv", "line 4: " + inside},
        {"a,b\n\"c,d\n", "csv", "line 2: " + unclosed},
        // Quoted fields, doubled quotes, and text right after a closing quote read as CSV does.
        {"a,\"b \"\"c\"\" d\",\"\"\n\"x\"y,z\n", "csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CliResult r = RunCvthost({"convert", "-", "-f", c.from, "-t", "csv"}, c.input);
        EXPECT_EQ(r.exit, 0) << r.err;
        if (c.warning.empty()) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_NE(r.err.find("warning: standard input: " + c.warning), std::string::npos) << r.err;
        // The way out that the warning names keeps every quote.
        r = RunCvthost({"convert", "-", "-q", "-f", c.from, "--quote", "", "-t", "tsv"}, c.input);
        EXPECT_EQ(r.err, "");
    }
}

// The real files of a CSV user read without a warning.
TEST(CvthostDelimitedWarnings, RealCsvFilesReadWithoutAWarning) {
    const struct {
        const char* path;
        const char* package;
    } kFiles[] = {{"/usr/share/distro-info/debian.csv", "distro-info-data"}, {"/usr/share/ieee-data/oui.csv", "ieee-data"}};
    for (const auto& f : kFiles) {
        CVT_SKIP_UNLESS_INSTALLED(f.path, f.package);
        const CliResult r = RunCvthost({"convert", f.path, "-t", "csv", "-o", "/dev/null"});
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace cvt::testing
