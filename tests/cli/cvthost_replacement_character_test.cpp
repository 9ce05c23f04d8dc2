// U+FFFD in a UTF-8 input is a character like any other: it shares its value with the mark of
// a code that has no character, and comes back as itself wherever the output can hold it.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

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
    r = RunCvthost({"convert", dir / "in.txt", "-q", "-f", "text", "-t", "scriva-text", "-o", dir / "in.wst"});
    ASSERT_EQ(r.exit, 0) << r.err;
    r = RunCvthost({"convert", dir / "in.wst", "-q", "-t", "text-unformatted", "--to-code-page", "UTF-8",
                    "--to-line-ends", "lf"});
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.err, "");
}

TEST(CvthostReplacementCharacter, ACodeWithNoCharacterIsUFFFDInUtf8AndQuestionMarkElse) {
    CliResult r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "1252", "-t", "text-unformatted",
                              "--to-code-page", "UTF-8"},
                             "a\x81" "b\r\n");
    EXPECT_EQ(r.out, "a\xEF\xBF\xBD" "b\r\n");
    EXPECT_NE(r.err.find("1 code(s) with no character in the input's code page, replaced"), std::string::npos) << r.err;
    r = RunCvthost({"convert", "-", "-f", "text", "--code-page", "1252", "-t", "text-unformatted"}, "a\x81" "b\r\n");
    EXPECT_EQ(r.out, "a?b\r\n");
    EXPECT_NE(r.err.find("1 code(s) with no character in the input's code page, replaced"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cvt::testing
