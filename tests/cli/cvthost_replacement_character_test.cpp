// U+FFFD in a UTF-8 input is a character like any other: it shares its value with the mark of
// a code that has no character, and comes back as itself wherever the output can hold it.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

// The document pages that can carry U+FFFD into a stored format: it needs a free code of the
// page, and "café" needs the page's é. Code page 1257 has both with either platform's tables
// (1252 defines every byte, so has none free).
std::vector<std::vector<std::string>> PagesThatCarry() {
    return {{"--document-page", "1257"}};
}

TEST(CvthostReplacementCharacter, AnInputsOwnUFFFDComesBack) {
    const std::string text = "caf\xC3\xA9 \xEF\xBF\xBD x\n";
    CliResult r = RunCvthost({"convert", "-", "-q", "-f", "text", "-t", "text-unformatted", "--to-line-ends", "lf"},
                             text);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", "-", "-q", "-f", "csv", "-t", "csv"}, "a,\xEF\xBF\xBD\n");
    EXPECT_EQ(r.out, "\"a\",\"\xEF\xBF\xBD\"\n");
    ScratchDir dir;
    WriteFile(dir / "in.txt", text);
    for (const std::vector<std::string>& page : PagesThatCarry()) {
        SCOPED_TRACE(page.empty() ? "the default page" : page[1]);
        std::vector<std::string> store = {"convert", dir / "in.txt", "-q", "-f", "text", "-t", "scriva-text",
                                          "-o", dir / "in.wst"};
        store.insert(store.end(), page.begin(), page.end());
        r = RunCvthost(store);
        ASSERT_EQ(r.exit, 0) << r.err;
        std::vector<std::string> back = {"convert", dir / "in.wst", "-q", "-t", "text-unformatted", "--to-code-page",
                                         "UTF-8", "--to-line-ends", "lf"};
        if (!page.empty()) back.insert(back.end(), {"--code-page", page[1]});
        r = RunCvthost(back);
        EXPECT_EQ(r.out, text);
        EXPECT_EQ(r.err, "");
    }
}

// A byte that is no character of its code page: 0xAA of 1253 with either platform's tables.
// 1252 reads 0x81 as U+0081 on both, and writes it back.
TEST(CvthostReplacementCharacter, ACodeWithNoCharacterIsUFFFDInUtf8AndQuestionMarkElse) {
    struct Case {
        const char* page;
        std::string input;
    };
    std::vector<Case> cases = {{"1253", "a\xAA" "b\r\n"}};
    CliResult same = RunCvthost({"convert", "-", "-f", "text", "--code-page", "1252", "-t", "text-unformatted",
                                 "--to-code-page", "UTF-8"},
                                "a\x81" "b\r\n");
    EXPECT_EQ(same.out, "a\xC2\x81" "b\r\n");
    EXPECT_EQ(same.err, "");
    same = RunCvthost({"convert", "-", "-f", "text", "--code-page", "1252", "-t", "text-unformatted"}, "a\x81" "b\r\n");
    EXPECT_EQ(same.out, "a\x81" "b\r\n");
    EXPECT_EQ(same.err, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        CliResult r = RunCvthost({"convert", "-", "-f", "text", "--code-page", c.page, "-t", "text-unformatted",
                                  "--to-code-page", "UTF-8"},
                                 c.input);
        EXPECT_EQ(r.out, "a\xEF\xBF\xBD" "b\r\n");
        EXPECT_NE(r.err.find("1 code(s) with no character in the input's code page, replaced"), std::string::npos)
            << r.err;
        r = RunCvthost({"convert", "-", "-f", "text", "--code-page", c.page, "-t", "text-unformatted"}, c.input);
        EXPECT_EQ(r.out, "a?b\r\n");
        EXPECT_NE(r.err.find("1 code(s) with no character in the input's code page, replaced"), std::string::npos)
            << r.err;
    }
}

// A stream's own U+FFFD that the output cannot hold is written as "?" and reported, on either
// platform's tables (1252 has no U+FFFD; a page's free codes carry it only into UTF-8).
TEST(CvthostReplacementCharacter, AStreamsOwnUFFFDLostIsReported) {
    const CliResult r = RunCvthost({"convert", "-", "-f", "stream", "-t", "text-unformatted", "-o", "-"},
                                   "text 0x10FD hard-return\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "?\r\n");
    EXPECT_NE(r.err.find("1 character(s) with no code in the output's encoding, written as '?'; the first U+FFFD"),
              std::string::npos)
        << r.err;
}

#ifndef _WIN32  // 0x81 is the first free code of iconv's 1253, the one an output gives out first
// A code with no character is counted every time it comes, on one thread or two, also after a
// transcoded output has given the same free code out to carry U+FFFD (the first one's mark).
TEST(CvthostReplacementCharacter, EveryCodeWithNoCharacterIsCounted) {
    ScratchDir dir;
    WriteFile(dir / "in.txt", "a\x81" "b\r\n" + std::string(70000, 'x') + "\r\nc\x81" "d\r\n");
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        CliResult r = RunCvthost({"convert", dir / "in.txt", "-f", "text", "--code-page", "1253", "-t",
                                  "text-unformatted", "--to-code-page", "UTF-8", "--threads", threads, "-o",
                                  dir / "out.txt"});
        EXPECT_EQ(r.exit, 0);
        EXPECT_NE(r.err.find("2 code(s) with no character in the input's code page, replaced"), std::string::npos)
            << r.err;
    }
}
#endif

}  // namespace
}  // namespace cvt::testing
