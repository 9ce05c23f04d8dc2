// The typographic quotes that the plain-text and delimited exports write as ASCII quotes: the
// change is told with the first character, counted as a replacement, and fails --strict; the
// exports that keep them say nothing.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

const std::string kQuoted = "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99\n";
const std::string kWarning =
    "typographic quote(s) written as ASCII quotes, as the plain-text and delimited exports write them";

TEST(CvthostQuotes, EveryExportThatStraightensThemSaysSo) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string said;  // the warning's count and first character
    };
    const Case cases[] = {
        {{"-f", "text", "-t", "text-unformatted", "--to-line-ends", "lf"}, "\"q\" 's'\n", "4 "},
        {{"-f", "text", "-t", "text", "--to-line-ends", "lf"}, "\"q\" 's'\n", "4 "},
        {{"-f", "csv", "-t", "csv"}, "\"\"\"q\"\" 's'\"\n", "4 "},
        // 1252's own quotes, read as that page.
        {{"-f", "text", "--code-page", "1252", "-t", "text-unformatted"}, "x\"y'\r\n", "2 "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert", "-", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const bool page1252 = c.args.size() > 2 && c.args[2] == "--code-page";
        const CliResult r = RunCvthost(args, page1252 ? "x\x93y\x92\r\n" : kQuoted);
        SCOPED_TRACE(c.out);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "cvthost: warning: standard output: " + c.said + kWarning + "; the first U+201C\n");
    }
}

TEST(CvthostQuotes, StrictFailsAndWritesNothing) {
    ScratchDir dir;
    const std::string input = dir / "in.txt";
    WriteFile(input, kQuoted);
    const CliResult r = RunCvthost({"convert", input, "-t", "text-unformatted", "--strict", "-o", dir / "out.txt"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("--strict: " + dir / "out.txt" + ": 4 " + kWarning), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "out.txt"));
}

TEST(CvthostQuotes, TheStoredFormatsKeepThemAndTheWayBackSaysSo) {
    ScratchDir dir;
    const std::string input = dir / "in.txt";
    WriteFile(input, kQuoted);
    CliResult r = RunCvthost({"convert", input, "-q", "-t", "scriva-text", "-o", dir / "in.wst"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", input, "-q", "-t", "scriva-document", "-o", dir / "in.wsd"});
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", input, "-q", "-t", "stream"});
    EXPECT_EQ(r.err, "");
    // Scriva text and the stream text form carry the values straight to the export.
    r = RunCvthost({"convert", dir / "in.wst", "-q", "-t", "text-unformatted", "--to-code-page", "UTF-8"});
    EXPECT_EQ(r.out, "\"q\" 's'\r\n");
    EXPECT_NE(r.err.find("4 " + kWarning), std::string::npos) << r.err;
    const std::string dump = RunCvthost({"convert", input, "-q", "-t", "stream"}).out;
    r = RunCvthost({"convert", "-", "-f", "stream", "-q", "-t", "text-unformatted"}, dump);
    EXPECT_EQ(r.out, "\"q\" 's'\r\n");
    EXPECT_NE(r.err.find("4 " + kWarning), std::string::npos) << r.err;
}

TEST(CvthostQuotes, TheReportCountsThemAsReplaced) {
    ScratchDir dir;
    const std::string input = dir / "in.txt";
    WriteFile(input, kQuoted);
    const CliResult r = RunCvthost({"convert", "-q", "-t", "txt", "--out-dir", dir / "out", "--report",
                                    dir / "report.jsonl", input});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "report.jsonl").find("\"replacements\":4,"), std::string::npos)
        << ReadFile(dir / "report.jsonl");
}

}  // namespace
}  // namespace cvt::testing
