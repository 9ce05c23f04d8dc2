// Both directions of the Scriva text-only driver together: the import's tab and indent table
// against the export's tab words, and words back out of a round trip.
#include <gtest/gtest.h>

#include "host/conversion.h"
#include "host/statuses.h"
#include "scrivatext/word_tables.h"
#include "tests/scriva/scriva_helpers.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// The two import words whose tab data byte the export writes as another word.
uint16_t ExpectedBack(uint16_t word) {
    if (word == 0xFC4A) return 0xFC3E;
    if (word == 0xFC4C) return 0xFC41;
    return word;
}

// The tables themselves: every import tab word's data byte selects that word again in the
// export's rows (but for the two above), and every word the export's rows can write is one
// the import reads as a tab whose data byte selects it again.
TEST(ScrivaTables, ImportTabTableAndExportTabWordsAgree) {
    for (const scriva::TabIndentWord& entry : scriva::kTabIndentWords) {
        SCOPED_TRACE(entry.word);
        if (entry.code == stream::kIndent) {
            EXPECT_EQ((entry.data & 1) != 0 ? scriva::kIndentWordBit0 : scriva::kIndentWord, entry.word);
            continue;
        }
        ASSERT_EQ(entry.code, stream::kTab);
        uint16_t word = 0;
        ASSERT_TRUE(scriva::FindTabWord(entry.data, &word));
        EXPECT_EQ(word, ExpectedBack(entry.word));
    }
    for (const scriva::TabWordRow& row : scriva::kTabWordRows) {
        for (uint16_t word : row.words) {
            SCOPED_TRACE(word);
            const scriva::TabIndentWord* entry = scriva::FindTabIndentWord(word);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->code, stream::kTab);
            uint16_t back = 0;
            ASSERT_TRUE(scriva::FindTabWord(entry->data, &back));
            EXPECT_EQ(back, word);
        }
    }
}

// Imports a word file and exports the packets again on one context.
std::string ScrivaThroughScriva(const std::string& file) {
    TestHost th;
    th.SetInput(file);
    const ChainStatus status = RunChain(Scrivatext(), kScrivaTextFormat, Scrivatext(), kScrivaTextFormat, th.host);
    EXPECT_EQ(status.import.process, kStatusEndOfInput);
    EXPECT_EQ(status.exportSide.close, 0);
    EXPECT_EQ(th.host.LiveBlocks(), 0u);
    return th.Output();
}

TEST(ScrivaRoundTrip, TabAndIndentWordsComeBackOut) {
    std::vector<uint16_t> in, expected;
    for (uint16_t word = 0xFC39; word <= 0xFC52; ++word) {
        in.push_back(word);
        if (scriva::FindTabIndentWord(word) != nullptr) expected.push_back(ExpectedBack(word));
    }
    ASSERT_EQ(expected.size(), 24u);  // 0xFC3A and 0xFC43 are not read
    EXPECT_EQ(AsWords(ScrivaThroughScriva(Words(in))), expected);
}

TEST(ScrivaRoundTrip, MixedWordsComeBackOut) {
    const std::vector<uint16_t> in = {0x0041, 0xF90A, 0x2421, 0xF90D, 0xFB02, 0x0042, 0xFB03,
                                      0xFB05, 0xFB07, 0xFE00, 0xFE23, 0xFE22, 0xF205, 0x0043,
                                      0xF909, 0xF90C, 0xFA00, 0x0044};
    const std::vector<uint16_t> expected = {0x0041, 0xF90A, 0x2421, 0xF90D, 0xFB02, 0x0042,
                                            0xFB03, 0xFB05, 0xFB07, 0xFE00, 0xFE23, 0xFE22,
                                            0xFE0A, 0x0043, 0xFC45, 0xF90C, 0x0044};
    EXPECT_EQ(AsWords(ScrivaThroughScriva(Words(in))), expected);
}

}  // namespace
}  // namespace cvt::testing
