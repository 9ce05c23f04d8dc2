// Document pages through the cvthost binary: the page a text is stored with, the same page for
// a legacy encoding both ways, and 1252 read alike on every platform.
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// A package's translated messages as text: its .mo file written out by gettext's msgunfmt;
// "" when the package or msgunfmt is not installed.
std::string Messages(const std::string& language, const std::string& package, const ScratchDir& dir) {
    const std::string mo = "/usr/share/locale/" + language + "/LC_MESSAGES/" + package + ".mo";
    const std::string po = dir / (language + "-" + package + ".po");
    if (!Exists(mo)) return "";
    try {
        const CliResult r = RunProgram("/usr/bin/msgunfmt", {mo, "-o", po});
        return r.exit == 0 ? ReadFile(po) : "";
    } catch (const std::exception&) {
        return "";
    }
}

std::string ToldPage(const std::string& err) {
    std::smatch m;
    return std::regex_search(err, m, std::regex("document page ([0-9]+)")) ? m[1].str() : "";
}

// The text with the quotes, dashes and ellipses that the single-byte legacy encodings lack
// written in ASCII.
std::string PlainPunctuation(std::string text) {
    const std::pair<const char*, const char*> kPlain[] = {
        {"\xC2\xAB", "\""}, {"\xC2\xBB", "\""}, {"\xE2\x80\x9E", "\""}, {"\xE2\x80\x9C", "\""},
        {"\xE2\x80\x9D", "\""}, {"\xE2\x80\x98", "'"}, {"\xE2\x80\x99", "'"}, {"\xE2\x80\x94", "-"},
        {"\xE2\x80\x93", "-"}, {"\xE2\x80\xA6", "..."},
    };
    for (const auto& [from, to] : kPlain) text = std::regex_replace(text, std::regex(from), to);
    return text;
}

// The four typographic quotes as the plain-text exports write them.
std::string Straightened(const std::string& text) {
    return std::regex_replace(std::regex_replace(text, std::regex("\xE2\x80[\x98\x99]"), "'"),
                              std::regex("\xE2\x80[\x9C\x9D]"), "\"");
}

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

// Translated messages from Debian's packages, in UTF-8: each is stored with the page that holds
// its characters (or carries those it lacks with fixed places) and comes back with that page,
// no character stored with a value that only the first conversion knew.
TEST(CvthostPages, TranslationsGetThePageTheirTextNeeds) {
    const struct {
        const char* language;
        const char* page;
    } kCases[] = {
        {"zh_CN", "936"}, {"zh_TW", "950"}, {"ko", "949"}, {"ja", "932"},
        {"ar", "1256"},   {"bg", "1251"},   {"el", "1253"},
        // 1258 lacks most precomposed Vietnamese letters and has few free codes to carry them;
        // 936 carries them all, and every one has a fixed place.
        {"vi", "936"},
    };
    ScratchDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.language);
        const std::string text = Messages(c.language, "apt", dir);
        if (text.empty()) {
            std::printf("skipped %s: apt's translation or gettext's msgunfmt is not installed\n", c.language);
            continue;
        }
        const std::string po = dir / (std::string(c.language) + "-apt.po"), wst = po + ".wst";
        CliResult r = RunCvthost({"convert", po, "-f", "text", "-t", "scriva-text", "-o", wst});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(ToldPage(r.err), c.page) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        r = RunCvthost({"convert", wst, "--code-page", c.page, "-t", "text-unformatted", "--to-code-page", "UTF-8",
                        "--to-line-ends", "lf"});
        ASSERT_EQ(r.exit, 0) << r.err;
        // The same text, the typographic quotes aside (single-byte pages' are written straight).
        EXPECT_TRUE(Straightened(r.out) == Straightened(text)) << r.err;
        EXPECT_EQ(r.err.find("only this conversion knows"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("with no code"), std::string::npos) << r.err;
    }
}

// A legacy encoding named on both sides of a Scriva file means one page, so the text comes
// back byte for byte: EUC-JP with its wave dash (which code page 932 lacks), KOI8-R, ISO-8859-2.
TEST(CvthostPages, ALegacyEncodingNamedBothWaysComesBackByteForByte) {
    const struct {
        const char* language;
        const char* package;
        const char* encoding;
        std::string extra;  // a line of our own, in UTF-8
    } kCases[] = {
        {"ja", "apt", "EUC-JP", "\xE3\x80\x9C \xE2\x80\x96 \xE2\x88\x92 \xC2\xA2\xC2\xA3\xC2\xAC \xE3\x81\x82\n"},
        {"ru", "apt", "KOI8-R", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n"},
        {"cs", "apt", "ISO-8859-2", "\xC5\x99\xC5\xAF\n"},
    };
    ScratchDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoding);
        const std::string text = Messages(c.language, c.package, dir);
        if (text.empty()) {
            std::printf("skipped %s: %s's translation or gettext's msgunfmt is not installed\n", c.encoding, c.package);
            continue;
        }
        std::string original;
        try {
            original = InCodePage(PlainPunctuation(text) + c.extra, c.encoding);
        } catch (const std::exception&) {
            std::printf("skipped %s: the tables here cannot write the text in it\n", c.encoding);
            continue;
        }
        const std::string in = dir / "in.txt", wst = dir / "in.wst", back = dir / "back.txt";
        WriteFile(in, original);
        CliResult r = RunCvthost({"convert", in, "-f", "text", "--code-page", c.encoding, "-t", "scriva-text", "-o", wst});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        r = RunCvthost({"convert", wst, "--code-page", c.encoding, "-t", "text-unformatted", "-o", back});
        ASSERT_EQ(r.exit, 0) << r.err;
        const std::string result = ReadFile(back);
        EXPECT_TRUE(Straightened(result) == Straightened(original))
            << "first difference at byte "
            << std::mismatch(result.begin(), result.end(), original.begin(), original.end()).first - result.begin()
            << "\n" << r.err;
    }
}

// A character one JIS table has and the other reads as its pair goes across as that pair,
// with nothing lost: 932 to EUC-JP and back gives the same bytes.
TEST(CvthostPages, JisPairsCrossBetweenEucJpAnd932) {
    // Wave dash, double vertical line, minus, cent, pound, not, dash in code page 932.
    const std::string sjis = "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x81\x5C\r\n";
    CliResult r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "932", "-t", "text-unformatted",
                              "--to-code-page", "EUC-JP"},
                             sjis);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "EUC-JP", "-t", "text-unformatted", "--to-code-page",
                    "932"},
                   r.out);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, sjis);
    EXPECT_EQ(r.err, "cvthost: standard input: document page 932 (the page for EUC-JP; --document-page names another)\n");
}

// A batch tells, for each file, what it was read as and the page its stored form needs; reading
// such a file back without that page says so, and what to name.
TEST(CvthostPages, ABatchNamesEachPageAndReadingBackWithoutItSaysWhatToName) {
    ScratchDir dir;
    const std::string ja = Messages("ja", "apt", dir), el = Messages("el", "apt", dir);
    if (ja.empty() || el.empty()) GTEST_SKIP() << "apt's translations or gettext's msgunfmt are not installed";
    CliResult r = RunCvthost({"convert", "-f", "text", "-t", "scriva-text", "--out-dir", dir / "out", "--report",
                              dir / "report.jsonl", "--", dir / "ja-apt.po", dir / "el-apt.po"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string report = ReadFile(dir / "report.jsonl");
    for (const auto& [name, page] : {std::pair{"ja", "932"}, std::pair{"el", "1253"}}) {
        SCOPED_TRACE(name);
        const std::string po = dir / (std::string(name) + "-apt.po");
        EXPECT_NE(r.err.find(po + " -> " + dir / "out" + "/" + name + "-apt.po.wst: converted (read as UTF-8, "
                             "document page " + page + ", "),
                  std::string::npos)
            << r.err;
        const size_t record = report.find("{\"input\":\"" + po + "\"");
        ASSERT_NE(record, std::string::npos) << report;
        EXPECT_NE(report.find(std::string("\"encoding\":\"UTF-8\",\"document_page\":") + page + ",", record),
                  std::string::npos)
            << report;
    }
    const std::string wst = dir / "out/ja-apt.po.wst";
    r = RunCvthost({"convert", wst, "-t", "text-unformatted", "-o", dir / "back.txt"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.err.find("warning: " + wst + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("double-byte page (932, 936, 949 or 950); name the page that its conversion told "
                         "('document page N') with --code-page"),
              std::string::npos)
        << r.err;
    r = RunCvthost({"convert", wst, "--code-page", "932", "-t", "text-unformatted", "-o", dir / "back.txt"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
}

// When most of a file's characters are replaced, that is the first thing said.
TEST(CvthostPages, MostCharactersReplacedIsSaidFirst) {
    ScratchDir dir;
    CliResult r = RunCvthost({"convert", FixturePath("cli/cjk/japanese.txt"), "-f", "text", "-t", "scriva-text", "-q",
                              "-o", dir / "ja.wst"});
    ASSERT_EQ(r.exit, 0) << r.err;
    r = RunCvthost({"convert", dir / "ja.wst", "-t", "text-unformatted", "-o", dir / "back.txt"});
    EXPECT_EQ(r.exit, 0);
    const std::string first = "cvthost: warning: " + dir / "ja.wst" + ": most of its characters were replaced (";
    EXPECT_EQ(r.err.substr(0, first.size()), first) << r.err;
    EXPECT_NE(r.err.find("it was likely written with another document page than 1252: name it with --code-page"),
              std::string::npos)
        << r.err;
    // A few replaced among many are told as they are.
    r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "1253", "-t", "text-unformatted"},
                   "a few letters and one \xAA byte\n");
    EXPECT_EQ(r.err.find("most of its characters"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cvt::testing
