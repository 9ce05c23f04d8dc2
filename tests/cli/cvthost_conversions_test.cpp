// Conversions through the cvthost binary: standard input and output work, names and numbers
// choose the same formats, settings reach the drivers, and the formats listing follows the
// modules' lists.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

TEST(CvthostConversions, StandardInputToStandardOutput) {
    const std::string text = "Hello\r\nWorld\r\n";
    CliResult r = RunCvthost({"convert", "-f", "text", "-t", "text-unformatted"}, text);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, text);
    r = RunCvthost({"convert", "-", "-o", "-", "-f", "160", "-t", "165"}, text);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, text);
    r = RunCvthost({"dump", "-f", "text"}, text);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "justification\ntext \"Hello\" hard-return \"World\" hard-return\n");
    EXPECT_EQ(RunCvthost({"convert", "-f", "text", "-t", "stream"}, text).out, r.out);
    // And back: the stream text form drives the export.
    const CliResult back = RunCvthost({"convert", "-f", "stream", "-t", "text-unformatted"}, r.out);
    EXPECT_EQ(back.exit, 0) << back.err;
    EXPECT_EQ(back.out, text);
}

TEST(CvthostConversions, AnOutputFileHoldsWhatStandardOutputWouldHold) {
    ScratchDir dir;
    const std::string input = dir / "letter.txt";
    WriteFile(input, ReadFixture("cli/letter.txt"));
    const CliResult toStdout = RunCvthost({"convert", input, "-f", "text", "-t", "scriva-text"});
    const CliResult toFile = RunCvthost({"convert", input, "-f", "text", "-t", "scriva-text", "-o", dir / "out.wst"});
    EXPECT_EQ(toFile.exit, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(dir / "out.wst"), toStdout.out);
    EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST(CvthostConversions, SettingsReachTheDrivers) {
    const std::string csv = "a;'b c';d|e;f|";
    // Import strings from the options, export strings of their own.
    const CliResult r = RunCvthost({"convert", "-f", "delimited", "-t", "stream", "--field-delimiter", ";",
                                    "--record-delimiter", "|", "--quote", "'"},
                                   csv);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("text \"b c\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("delimited-record-end"), std::string::npos) << r.out;
    // The export's own strings reach it, between the two inits of a chain and in front of the
    // export of a stream.
    const std::vector<std::string> tsv = {"-t", "delimited", "--to-field-delimiter", "\\t", "--to-quote", "'"};
    std::vector<std::string> chain = {"convert", "-f", "delimited"};
    chain.insert(chain.end(), tsv.begin(), tsv.end());
    const CliResult chained = RunCvthost(chain, "a,\"b c\"\r\n");
    EXPECT_EQ(chained.exit, 0) << chained.err;
    EXPECT_EQ(Escaped(chained.out), Escaped("'a'\t'b c'\r\n"));
    std::vector<std::string> fromStream = {"convert", "-f", "stream"};
    fromStream.insert(fromStream.end(), tsv.begin(), tsv.end());
    const CliResult streamed = RunCvthost(fromStream, RunCvthost({"dump", "-f", "delimited"}, "a,\"b c\"\r\n").out);
    EXPECT_EQ(streamed.exit, 0) << streamed.err;
    EXPECT_EQ(streamed.out, chained.out);
    // A line width of 20 columns puts the soft-return zone at columns 10 and beyond.
    const CliResult soft =
        RunCvthost({"dump", "-f", "text-soft-returns", "--line-width", "20"}, "0123456789\nshort\n");
    EXPECT_EQ(soft.exit, 0) << soft.err;
    EXPECT_EQ(soft.out, "justification\ntext \"0123456789\" soft-return \"short\" hard-return\n");
    // The end mark is a character only when asked.
    const CliResult mark = RunCvthost({"dump", "-f", "text", "--end-mark-is-character"}, "a\x1A" "b");
    EXPECT_EQ(mark.out, "text \"a\" 0x001A \"b\"\n");
    EXPECT_EQ(RunCvthost({"dump", "-f", "text"}, "a\x1A" "b").out, "justification\ntext \"a\"\n");
}

TEST(CvthostConversions, FormatsListsEachDirectionInTheModulesOrder) {
    const CliResult r = RunCvthost({"formats"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const size_t exports = r.out.find("Export formats");
    ASSERT_NE(exports, std::string::npos);
    const std::string importPart = r.out.substr(0, exports), exportPart = r.out.substr(exports);
    auto inOrder = [](const std::string& text, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            const size_t found = text.find("\n  " + line, at);
            if (found == std::string::npos) return false;
            at = found + 1;
        }
        return true;
    };
    EXPECT_TRUE(inOrder(importPart, {"160   text", "163   delimited", "166   text-soft-returns", "161 ", "656 ",
                                     "660 ", "706 ", "707 ", "681   scriva-text", "-     stream"}))
        << importPart;
    EXPECT_TRUE(inOrder(exportPart, {"160   text", "165   text-unformatted", "163   delimited", "161 ", "657 ",
                                     "656 ", "681   scriva-text", "164   scriva-document", "-     stream"}))
        << exportPart;
    EXPECT_NE(importPart.find("plaincnv"), std::string::npos);
    EXPECT_NE(importPart.find("scrivatext"), std::string::npos);
    // The same listing from a folder named by option or environment.
    EXPECT_EQ(RunCvthost({"formats", "--modules", CVT_MODULE_DIR}).exit, 0);
    EXPECT_EQ(RunCvthost({"formats"}, "", {std::string("CVTHOST_MODULES=") + CVT_MODULE_DIR}).exit, 0);
}

}  // namespace
}  // namespace cvt::testing
