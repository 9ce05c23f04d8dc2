// cvthost on text files as people have them: UTF-8 found without options and written back,
// through a Scriva file and the document page that the first step told; CSV files with LF and
// CR LF records read as Python's csv module reads them; every character not carried reported
// with its place, and --strict; an end mark that stops the import early.
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/cvthost_runner.h"
#include "tests/csv_same_rows.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// The text as the plain-text exports write it: CR LF line ends, and where the quotes come from
// a stored format's set-4 values, straight quotes for the four typographic ones (the export
// writes those so by design).
std::string AsExported(std::string text, bool straightQuotes) {
    text = std::regex_replace(text, std::regex("\r\n"), "\n");
    text = std::regex_replace(text, std::regex("\n"), "\r\n");
    if (!straightQuotes) return text;
    text = std::regex_replace(text, std::regex("\xE2\x80[\x98\x99]"), "'");
    return std::regex_replace(text, std::regex("\xE2\x80[\x9C\x9D]"), "\"");
}

// The warning of the plain-text exports for a text's typographic quotes, "" when it has none.
std::string QuoteWarning(const std::string& text, const std::string& file) {
    const std::regex quote("\xE2\x80[\x98\x99\x9C\x9D]");
    const auto quotes = std::distance(std::sregex_iterator(text.begin(), text.end(), quote), std::sregex_iterator());
    if (quotes == 0) return "";
    return "cvthost: warning: " + file + ": " + std::to_string(quotes) +
           " typographic quote(s) written as ASCII quotes, as the plain-text and delimited exports write them";
}

std::string ToldPage(const std::string& err) {
    std::smatch m;
    return std::regex_search(err, m, std::regex("document page ([0-9]+)")) ? m[1].str() : "";
}

struct TextFile {
    const char* fixture;
    const char* page;  // the document page the host is expected to choose
};

const TextFile kTextFiles[] = {
    {"text/fr-bash-excerpt.po", "1252"},
    {"text/de-grep.po", "1252"},
    {"text/coreutils-changelog-excerpt", "1250"},
    {"cli/cjk/japanese.txt", "932"},
    {"cli/cjk/chinese-simplified.txt", "936"},
    {"cli/cjk/korean.txt", "949"},
    {"cli/cjk/chinese-traditional.txt", "950"},  // 936 holds it too, but 950 is the smaller
};

TEST(CvthostTextFiles, Utf8FilesComeBackThroughScrivaTextAndInOneStep) {
    for (const TextFile& f : kTextFiles) {
        SCOPED_TRACE(f.fixture);
        ScratchDir dir;
        const std::string original = ReadFile(FixturePath(f.fixture));
        CliResult r = RunCvthost({"convert", FixturePath(f.fixture), "-f", "text", "-t", "scriva-text", "-o",
                                  dir / "text.wst"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find("read as UTF-8"), std::string::npos) << r.err;
        const std::string page = ToldPage(r.err);
        EXPECT_EQ(page, f.page) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        r = RunCvthost({"convert", dir / "text.wst", "-f", "scriva-text", "--code-page", page, "-t",
                        "text-unformatted", "--to-code-page", "UTF-8"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(r.out == AsExported(original, true)) << r.err;
        // The quotes stored at their set-4 places come out straight: the one change, and said.
        const std::string quotes = QuoteWarning(original, "standard output");
        EXPECT_NE(r.err.find(quotes), std::string::npos) << r.err;
        // In one step they are kept, and nothing is said.
        r = RunCvthost({"convert", FixturePath(f.fixture), "-f", "text", "-t", "text-unformatted", "--to-code-page",
                        "UTF-8", "-q"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == AsExported(original, false));
    }
}

TEST(CvthostTextFiles, WhatIsFoundIsToldAndAPageTurnsDetectionOff) {
    const std::string utf8 = "caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D\n";
    CliResult r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted"}, utf8);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D\r\n");
    EXPECT_NE(r.err.find("standard input: read as UTF-8"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("standard input: document page 1252"), std::string::npos) << r.err;
    // A byte-order mark: not read as a character, and written again where the output is
    // written as the input was read; a named output encoding takes one only with --bom.
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted"}, "\xEF\xBB\xBFplain\n");
    EXPECT_EQ(r.out, "\xEF\xBB\xBFplain\r\n");
    EXPECT_NE(r.err.find("standard input: read as UTF-8 (byte-order mark, which the output keeps;"), std::string::npos)
        << r.err;
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted", "--to-code-page", "UTF-8"},
                   "\xEF\xBB\xBFplain\n");
    EXPECT_EQ(r.out, "plain\r\n");
    EXPECT_NE(r.err.find("standard input: read as UTF-8 (byte-order mark;"), std::string::npos) << r.err;
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted", "-q", "--to-code-page", "UTF-8", "--bom"},
                   "\xEF\xBB\xBFplain\n");
    EXPECT_EQ(r.out, "\xEF\xBB\xBFplain\r\n");
    // Into a stored format there is no mark to keep.
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "scriva-text"}, "\xEF\xBB\xBFplain\n");
    EXPECT_NE(r.err.find("standard input: read as UTF-8 (byte-order mark;"), std::string::npos) << r.err;
    // Named pages: read as they are, nothing told. 1252 reads 0x9D as U+009D and writes the byte
    // back.
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted", "--code-page", "1252"}, utf8);
    EXPECT_EQ(r.out, "caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D\r\n");  // 0x93 kept too
    EXPECT_EQ(r.err.find("code(s) with no character"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("read as"), std::string::npos) << r.err;
    // Every spelling of UTF-8, and the aliases of the double-byte pages.
    for (const char* name : {"UTF-8", "utf8", "65001"}) {
        r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted", "--code-page", name, "-q"}, utf8);
        EXPECT_EQ(r.out, "caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D\r\n") << name;
    }
    r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "SJIS", "-t", "text-unformatted", "--to-code-page",
                    "utf8"},
                   "\x82\xA0\n");
    EXPECT_EQ(r.out, "\xE3\x81\x82\r\n");
    // dump: the page chosen is a comment line of the stream text.
    r = RunCvthost({"dump", "-", "-f", "text", "-q"}, "\xE3\x81\x82\n");
    EXPECT_EQ(r.out.rfind("# document page 932\n", 0), 0u) << r.out;
}

// What a document page lacks is carried by its free codes, first come first, and the rest is
// replaced: iconv's 1250 has five free codes; Windows' 1250 defines every byte, and there 1253,
// with three, asks the same.
TEST(CvthostTextFiles, EveryCharacterNotCarriedIsReportedWithItsPlace) {
    ScratchDir dir;
    // Six characters that code pages 1250 and 1253 lack.
    const std::string text = "line one\n\xC4\x81\xC4\x93\xE2\x86\x92\xC4\x80\xC4\xAB ok \xC4\x92\n";
#ifdef _WIN32
    const char* page = "1253";
    const std::string carried = "line one\r\n\xC4\x81\xC4\x93\xE2\x86\x92?? ok ?\r\n";
    const std::string replaced = "3 character(s)";
    const std::string first = "the first U+0100 at line 2, column 4 (byte 16)";
#else
    const char* page = "1250";
    const std::string carried = "line one\r\n\xC4\x81\xC4\x93\xE2\x86\x92\xC4\x80\xC4\xAB ok ?\r\n";
    const std::string replaced = "1 character(s)";
    const std::string first = "the first U+0112 at line 2, column 10 (byte 24)";
#endif
    WriteFile(dir / "in.txt", text);
    const std::vector<std::string> args = {"convert", dir / "in.txt", "-f", "text", "--document-page", page,
                                           "-t", "text-unformatted", "-o", dir / "out.txt"};
    CliResult r = RunCvthost(args);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.txt"), carried);
    EXPECT_NE(r.err.find("warning: " + dir / "in.txt" + ": " + replaced +
                         " that the document page can neither hold nor carry, replaced; " + first),
              std::string::npos)
        << r.err;
    // --strict: exit 1, no output, the first place named.
    std::vector<std::string> strict = args;
    strict.push_back("--strict");
    std::remove((dir / "out.txt").c_str());
    r = RunCvthost(strict);
    EXPECT_EQ(r.exit, 1);
    EXPECT_FALSE(Exists(dir / "out.txt"));
    EXPECT_NE(r.err.find("--strict: " + dir / "in.txt" + ": " + replaced), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(first), std::string::npos) << r.err;
    // Invalid UTF-8 after valid UTF-8 in the first block, with --code-page UTF-8.
    r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "UTF-8", "-t", "text-unformatted", "-q"},
                   "\xC3\xA9\nab\xFF\n");
    EXPECT_EQ(r.out, "\xC3\xA9\r\nab?\r\n");
    EXPECT_NE(r.err.find("1 byte sequence(s) that are no character of the input's encoding, replaced by '?'; the "
                         "first at line 2, column 3 (byte 5)"),
              std::string::npos)
        << r.err;
    // A character the output's page lacks, at --strict.
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text", "--to-code-page", "1252", "--strict"},
                   "\xC5\x91\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--strict: standard output: 1 character(s) with no code in the output's encoding"),
              std::string::npos)
        << r.err;
}

// A character with no value of its own is carried within a conversion, and reported as not
// portable when a stored format keeps its value.
TEST(CvthostTextFiles, ReservedValuesGoBackWithinAConversionAndAreNotPortableBeyondIt) {
    const std::string text = "smile \xF0\x9F\x98\x80\n";
    CliResult r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted", "-q"}, text);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "smile \xF0\x9F\x98\x80\r\n");
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "scriva-text", "-q"}, text);
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.err.find("warning: standard output: 1 character(s) with no value of their own, stored with values "
                         "that only this conversion knows; the first U+1F600"),
              std::string::npos)
        << r.err;
}

TEST(CvthostTextFiles, AnEndMarkThatStopsEarlyIsReported) {
    CliResult r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted"}, std::string("a\x1a" "b", 3));
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "a");
    EXPECT_NE(r.err.find("warning: standard input: the end mark 0x1A at byte 1 ended the import; 1 byte after it "
                         "not read (--end-mark-is-character reads them as text)"),
              std::string::npos)
        << r.err;
    // Through UTF-8: the offset is the file's.
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted"}, "\xC3\xA9\x1a" "bc");
    EXPECT_NE(r.err.find("0x1A at byte 2 ended the import; 2 bytes after it not read"), std::string::npos) << r.err;
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted"}, "a\x1a");
    EXPECT_EQ(r.err.find("end mark"), std::string::npos) << r.err;
    r = RunCvthost({"convert", "-", "-f", "text", "-t", "text-unformatted", "--end-mark-is-character"},
                   std::string("a\x1a" "b", 3));
    EXPECT_EQ(r.err.find("end mark"), std::string::npos) << r.err;
}

// CSV -> CSV with no options reads the rows Python's csv module reads, and Python reads the
// output back to the same values (tests/csv_same_rows.py).
TEST(CvthostTextFiles, CsvRecordsAreFoundAndComeBackAsPythonReadsThem) {
    ScratchDir dir;
    WriteFile(dir / "lf.csv", "name,note,n\na,\"x, \"\"quoted\"\" y\",1\n\"two\nlines\",,\n\xC3\xA9t\xC3\xA9,\"\",3\n");
    WriteFile(dir / "crlf.csv", "\xEF\xBB\xBFh1,h2\r\n\"in \r\n quotes\",\"a,b\"\r\n,\r\n");
    const struct {
        std::string path;
        const char* found;
        const char* lineEnd;
        const char* digest;  // of the output
    } kCases[] = {
        {FixturePath("import/distro-info-debian.csv"), "LF", "lf", "d5936981ff7ba24b"},
        {FixturePath("import/ieee-mam.csv"), "CR LF", "crlf", "500ce123a4c359ee"},
        {dir / "lf.csv", "LF", "lf", "6101c825e1f5b237"},
        {dir / "crlf.csv", "CR LF", "crlf", "7dade3eb343f87ce"},  // its mark kept
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        const CliResult r =
            RunCvthost({"convert", c.path, "-f", "delimited", "-t", "delimited", "-o", dir / "out.csv"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("record delimiter ") + c.found + " (the first line end"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        ExpectSameCsvRows(c.path, dir / "out.csv", c.digest, {.lineEnd = c.lineEnd, .utf8 = true});
    }
}

TEST(CvthostTextFiles, ADelimiterGivenThatNeverOccursIsWarnedOf) {
    CliResult r = RunCvthost({"convert", "-", "-f", "delimited", "-t", "delimited", "--record-delimiter", "\\r\\n"},
                             "a,b\nc,d\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.err.find("warning: standard input: no record delimiter CR LF found"), std::string::npos) << r.err;
    // The export follows the import's choice unless told.
    r = RunCvthost({"convert", "-", "-f", "delimited", "-t", "delimited", "-q"}, "a,b\nc,d\n");
    EXPECT_EQ(r.out, "\"a\",\"b\"\n\"c\",\"d\"\n");
    r = RunCvthost({"convert", "-", "-f", "delimited", "-t", "delimited", "-q", "--to-record-delimiter", "\\r\\n"},
                   "a,b\nc,d\n");
    EXPECT_EQ(r.out, "\"a\",\"b\"\r\n\"c\",\"d\"\r\n");
    r = RunCvthost({"convert", "-", "-f", "delimited", "-t", "delimited", "-q", "--to-record-delimiter", "\\r\\n",
                    "--to-record-delimiter", "follow"},
                   "a,b\rc,d\r");
    EXPECT_EQ(r.out, "\"a\",\"b\"\r\"c\",\"d\"\r");
    // In UTF-16 the line ends are found among the decoded characters.
    r = RunCvthost({"convert", "-", "-f", "delimited", "--code-page", "UTF-16LE", "-t", "delimited", "--to-code-page",
                    "UTF-8"},
                   std::string("a\0,\0\xE9\0\n\0c\0\n\0", 12));
    EXPECT_NE(r.err.find("record delimiter LF"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "\"a\",\"\xC3\xA9\"\n\"c\"\n");
}

// Random UTF-8 with bytes that are no character among characters of two bytes in 932: one such
// byte came just as the character before it had filled the transcoding block, and its '?' was
// written past the block's end (a crash, or a byte lost). Every bad byte is replaced and counted.
// Bytes that a lax decoder reads as a value past U+10FFFF are no UTF-8: without a code page
// the text is read in the document page as it stands; read as UTF-8, each byte is replaced and
// counted.
TEST(CvthostTextFiles, ValuesPastUnicodeAreNoUtf8) {
    const std::string text = "ab\xF5\x90\x95\x90" "cd\r\n";
    CliResult r = RunCvthost({"convert", "-", "-f", "text", "-t", "text"}, text);
    EXPECT_EQ(r.err.find("read as UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\xF5"), 2u) << r.err;
    r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "UTF-8", "-t", "text"}, text);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "ab????cd\r\n");
    EXPECT_NE(r.err.find("4 byte sequence(s) that are no character of the input's encoding, replaced by '?'; the "
                         "first at line 1, column 3 (byte 2)"),
              std::string::npos)
        << r.err;
}

// What lies past the end mark is never converted: none of its characters is told as replaced
// or stored with a value of this conversion's own, whatever the output.
TEST(CvthostTextFiles, NothingPastTheEndMarkIsToldAsLost) {
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e\r\n\x1A\xCE\x95\xCE\xBB\xCE\xBB\xE2\x98\x83 \xF0\x9F\x98\x80\xFF\r\n";
    for (const char* to : {"scriva-text", "text"}) {
        SCOPED_TRACE(to);
        const CliResult r = RunCvthost({"convert", "-", "-f", "text", "--document-page", "1252", "-t", to}, text);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find("the end mark 0x1A at byte 9 ended the import"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("replaced"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("only this conversion knows"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no character of the input"), std::string::npos) << r.err;
    }
}

// The fixture is random UTF-8 with many bad bytes and end marks: read whole, it meets a bad byte
// where the block is full; read as the import reads it, nothing past the first end mark (byte
// 22) is decoded, so only the bad bytes before it are told.
TEST(CvthostTextFiles, ABadByteAtABlocksEndIsReplacedInTheNext) {
    ScratchDir dir;
    const std::vector<std::string> args = {"convert", FixturePath("cli/mixed-utf8.txt"), "-f", "text", "--code-page",
                                           "UTF-8", "--document-page", "932", "-t", "scriva-text", "--threads", "1",
                                           "-o", dir / "out.wst"};
    std::vector<std::string> whole = args;
    whole.push_back("--end-mark-is-character");
    CliResult r = RunCvthost(whole);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("18898 byte sequence(s) that are no character of the input's encoding"), std::string::npos)
        << r.err;
    r = RunCvthost(args);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("the end mark 0x1A at byte 22 ended the import"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": 8 byte sequence(s) that are no character of the input's encoding, replaced by '?'; the "
                         "first at line 1, column 1 (byte 3)"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace cvt::testing
