// cvthost reading the stream text form: long runs arrive whole, subcodes survive a round trip,
// and strings written by hand in UTF-8 go through the document page.
#include <gtest/gtest.h>

#include "host/code_page_character_model.h"
#include "host/stream_text.h"
#include "tests/cli/cvthost_runner.h"
#include "tests/cli/golden.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

TEST(CvthostStreamInput, ALongTextLineIsWrittenWholeAndNothingElse) {
    for (size_t length : {2048u, 2049u, 2500u, 10000u}) {
        SCOPED_TRACE(length);
        const CliResult r =
            RunCvthost({"convert", "-", "-f", "stream", "-t", "text"}, "text \"" + std::string(length, 'a') + "\"\n");
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, std::string(length, 'a'));
    }
}

TEST(CvthostStreamInput, ATextRunKeepsItsSubcode) {
    const CliResult r = RunCvthost({"convert", "-", "-f", "stream", "-t", "stream"}, "0x0/0xF \"ab\"\ntext/0x01\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "text/0x0F \"ab\"\ntext/0x01\n");
    const CliResult back = RunCvthost({"convert", "-", "-f", "stream", "-t", "stream"}, r.out);
    EXPECT_EQ(back.out, r.out);
}

TEST(CvthostStreamInput, HandWrittenStringsGoThroughTheDocumentPage) {
    const std::string input = "text \"Grüße\\t€\\x41\" hard-return\n";
    CliResult r = RunCvthost({"convert", "-", "-f", "stream", "-t", "text"}, input);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "Gr\xFC\xDF" "e\t\x80" "A\r\n");  // code page 1252 by default
    r = RunCvthost({"convert", "-", "-f", "stream", "-t", "text", "--code-page", "1251"}, "text \"Привет\"\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "\xCF\xF0\xE8\xE2\xE5\xF2");
    r = RunCvthost({"convert", "-", "-f", "stream", "-t", "text"}, "text \"a\"\n\ntext \"ok\" \"日本\"\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("standard input: line 3, column 12: the character U+65E5 has no value in the document page"),
              std::string::npos)
        << r.err;
    r = RunCvthost({"convert", "-", "-f", "stream", "-t", "text"}, "text \"a\\qb\"\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("standard input: line 1, column 8: unknown escape \"\\q\""), std::string::npos) << r.err;
}

// The document written by hand in examples/ converts as its documentation shows, and its dump
// reads back as the same packets.
TEST(CvthostStreamInput, TheHandWrittenExampleConverts) {
    const std::string example = std::string(CVT_SOURCE_DIR) + "/examples/price-list.stream";
    const CliResult r = RunCvthost({"convert", example, "-f", "stream", "-t", "text", "--date", "1996-03-07"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ExpectGolden("price-list.txt", r.out);
    const CodePageCharacterModel model(1252);
    std::vector<Packet> packets, again;
    std::string error;
    ASSERT_TRUE(LoadStream(ReadFile(example), &packets, &error, &model)) << error;
    ASSERT_TRUE(LoadStream(DumpStream(packets), &again, &error)) << error;
    EXPECT_EQ(again, packets);
}

}  // namespace
}  // namespace cvt::testing
