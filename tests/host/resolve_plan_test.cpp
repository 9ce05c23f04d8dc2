// A plan completed from its input's first block: what it reads and writes afterwards, and what
// it tells as findings, with no Host involved.
#include <gtest/gtest.h>

#include "host/resolve.h"

namespace cvt {
namespace {

// Only the two format ids and detection are set here. A test that wants fixed code pages sets them
// itself and turns detection off.
ConversionPlan TextPlan(uint16_t from, uint16_t to) {
    ConversionPlan plan;
    plan.from.id = from;
    plan.to.id = to;
    plan.text.detect = true;
    return plan;
}

TEST(ResolvePlan, ReadsUtf8ThroughAChosenPageAndSaysWhy) {
    const struct {
        const char* block;
        EncodingSource source;
        uint16_t page;
        uint64_t lacks;
    } kCases[] = {
        {"\xEF\xBB\xBF" "plain", EncodingSource::ByteOrderMark, 1252, 0},
        {"caf\xC3\xA9", EncodingSource::Content, 1252, 0},
        {"\xCE\xB1\xCE\xB2", EncodingSource::Content, 1253, 0},  // Greek
    };
    // Every character of each block exists in the page expected for it, so nothing is lacking: C3
    // A9 is U+00E9, held by 1252, and CE B1 CE B2 is U+03B1 U+03B2, held by 1253.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.block);
        const ResolvedPlan r = ResolvePlan(TextPlan(160, 160), c.block, true);
        EXPECT_EQ(r.findings.encoding, c.source);
        EXPECT_EQ(r.findings.documentPageChosen, c.page);
        EXPECT_EQ(r.findings.documentPageLacks, c.lacks);
        // Stops the test before the lines below dereference either encoding.
        ASSERT_TRUE(r.plan.text.input && r.plan.text.output);
        EXPECT_FALSE(r.plan.text.input->isPage);
        EXPECT_EQ(r.plan.text.output->iconvName, "UTF-8");  // written as it was read
        // The chosen page must land in three places, the text settings and both sides' code pages,
        // so that import and export agree on it.
        EXPECT_EQ(r.plan.text.documentPage, c.page);
        EXPECT_EQ(r.plan.fromCodePage, c.page);
        EXPECT_EQ(r.plan.toCodePage, c.page);
        EXPECT_FALSE(r.plan.text.detect);
    }
}

TEST(ResolvePlan, APageInputIsReadAsItIsWithNothingFound) {
    ConversionPlan plan = TextPlan(160, 160);
    plan.text.detect = false;  // the plan names its pages
    plan.fromCodePage = 437;
    plan.toCodePage = 850;
    const ResolvedPlan r = ResolvePlan(plan, "caf\x82", true);
    EXPECT_EQ(r.findings.encoding, EncodingSource::Plan);
    EXPECT_EQ(r.findings.documentPageChosen, 0);
    // With two different pages named, the document page follows the input's 437, not the output's
    // 850.
    EXPECT_EQ(r.plan.text.documentPage, 437);
    EXPECT_EQ(r.plan.fromCodePage, 437);
    EXPECT_EQ(r.plan.toCodePage, 850);
    // A stream input's block is not looked at: no detection, no page chosen.
    plan.from.stream = true;
    const ResolvedPlan s = ResolvePlan(plan, "caf\xC3\xA9", true);
    EXPECT_EQ(s.findings.encoding, EncodingSource::Plan);
    EXPECT_EQ(s.findings.documentPageChosen, 0);
}

TEST(ResolvePlan, DelimitedRecordsFoundAndWhatTheImportReadsOtherwise) {
    ConversionPlan plan = TextPlan(163, 163);
    plan.text.detectRecordDelimiter = true;
    plan.text.exportDelimiterFollows = true;
    // Every line ends in LF, and the doubled quotes sit inside a quoted field, so neither a stray
    // quote nor another line end is reported.
    const ResolvedPlan lf = ResolvePlan(plan, "a,b\nc,\"d\"\"e\"\n", true);
    EXPECT_EQ(lf.findings.recordDelimiterFound, "\n");
    EXPECT_EQ(lf.plan.importDelimiters.record, "\n");
    EXPECT_EQ(lf.plan.exportDelimiters.record, "\n");
    EXPECT_TRUE(lf.findings.recordDelimiterMissing.empty());
    EXPECT_FALSE(lf.findings.strayQuote);
    EXPECT_FALSE(lf.findings.otherLineEnd);

    // The plan's own delimiter kept: never met, a quote in mid-field, a lone LF among CR LFs.
    const ResolvedPlan lines = ResolvePlan(TextPlan(163, 163), "a,b\nc,d\n", true);
    // This plan does not ask for the delimiter to be found, so CR LF stays in force and is
    // reported as the one the block never contains.
    EXPECT_EQ(lines.findings.recordDelimiterMissing, "\r\n");
    const ResolvedPlan stray = ResolvePlan(TextPlan(163, 163), "a,b\r\nc,d\"e\"\r\n", true);
    ASSERT_TRUE(stray.findings.strayQuote);
    EXPECT_EQ(stray.findings.strayQuote->line, 2u);
    EXPECT_FALSE(stray.findings.strayQuote->unclosed);
    // The last argument says that the block is the whole input. Only then does a quote still open
    // at its end count as unclosed; with false, more text may follow.
    const ResolvedPlan open = ResolvePlan(TextPlan(163, 163), "a,\"b\r\nc\r\n", true);
    ASSERT_TRUE(open.findings.strayQuote);
    EXPECT_TRUE(open.findings.strayQuote->unclosed);
    EXPECT_FALSE(ResolvePlan(TextPlan(163, 163), "a,\"b\r\nc\r\n", false).findings.strayQuote);  // may close later
    const ResolvedPlan mixed = ResolvePlan(TextPlan(163, 163), "a\r\nb\nc\r\n", true);
    ASSERT_TRUE(mixed.findings.otherLineEnd);
    EXPECT_EQ(mixed.findings.otherLineEnd->line, 2u);
    EXPECT_EQ(mixed.findings.otherLineEnd->end, "\n");
    EXPECT_EQ(mixed.findings.otherLineEnd->record, "\r\n");
}

TEST(ResolvePlan, FindsTheRecordDelimiterInAWideEncodingsCharacters) {
    ConversionPlan plan = TextPlan(163, 163);
    plan.text.detectRecordDelimiter = true;
    TextEncoding utf16;
    utf16.isPage = false;
    utf16.iconvName = utf16.label = "UTF-16LE";
    plan.text.input = utf16;
    // The explicit length is needed because a string built from the bare literal would end at the
    // first NUL, after one byte. The 8 bytes are four UTF-16LE characters.
    const std::string block("a\0,\0b\0\n\0", 8);
    const ResolvedPlan r = ResolvePlan(plan, block, true);
    // The delimiter is reported as the single character LF, not as its two encoded bytes 0A 00.
    EXPECT_EQ(r.findings.recordDelimiterFound, "\n");
    // No output encoding was set, so the output takes the input's.
    EXPECT_EQ(r.plan.text.output->iconvName, "UTF-16LE");
}

}  // namespace
}  // namespace cvt
