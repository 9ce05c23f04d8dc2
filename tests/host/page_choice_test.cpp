// The document page a text needs: fewest characters without a portable value, then fewest
// outside the page's own codes, then the most specific page, then the list's order.
#include <gtest/gtest.h>

#include "host/page_choice.h"

#include "host/code_page_character_model.h"

namespace cvt {
namespace {

std::vector<CharacterOccurrences> Text(const std::u32string& text) {
    OccurrenceCounter counter;
    for (char32_t c : text) counter.Add(c);
    return counter.characters();
}

TEST(PageChoice, CountsCharactersFromU0080InTheOrderOfFirstOccurrence) {
    const std::vector<CharacterOccurrences> counted = Text(U"a\u00E9b\u0151\u00E9\u00E9");
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0].unicode, 0xE9u);
    EXPECT_EQ(counted[0].count, 3u);
    EXPECT_EQ(counted[1].unicode, 0x151u);
    EXPECT_EQ(counted[1].count, 1u);
}

TEST(PageChoice, ThePageThatLeavesFewestWithoutAPortableValueThenFewestNotItsOwn) {
    const struct {
        const char* name;
        std::u32string text;
        uint16_t page;
    } kCases[] = {
        {"nothing beyond ASCII", U"plain", 1252},
        {"French", U"\u00E9t\u00E9 \u0153uvre 5\u20AC", 1252},
        {"Hungarian", U"\u0151r\u00FCl\u0151", 1250},
        {"Bulgarian", U"\u0431\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438", 1251},
        {"Greek", U"\u03B1\u03B2\u03B3", 1253},
        {"Arabic", U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", 1256},
        {"Hebrew", U"\u05E2\u05D1\u05E8\u05D9\u05EA", 1255},
        {"Thai", U"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", 874},
        // Kana: 932 and 936 hold them both; 932 is the smaller.
        {"Japanese", U"\u3072\u3089\u304C\u306A\u3068\u6F22\u5B57", 932},
        {"Korean", U"\uD55C\uAD6D\uC5B4", 949},
        // Ideographs that 936 and 950 both hold, one of them not 932's: 950 is the smaller.
        {"Traditional Chinese", U"\u4E2D\u6587\u8AAA", 950},
        // Ideographs that 932 holds too: 932 is smaller still.
        {"ideographs of all three", U"\u4E2D\u6587\u5B57", 932},
        // Simplified forms that 950 lacks.
        {"Simplified Chinese", U"\u4E2D\u6587\u8FD9\u4E2A\u5B66", 936},
        // Cyrillic, Greek and e acute: 936 holds them all as its own codes.
        {"Cyrillic, Greek and e acute", U"\u0410\u03B1\u00E9", 936},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const PageFit fit = ChooseDocumentPage(Text(c.text));
        EXPECT_EQ(fit.page, c.page);
        EXPECT_EQ(fit.notPortable, 0u);
    }
}

#ifndef _WIN32  // both pages carry what they lack with iconv's free codes
// Occurrences count, not distinct characters: one rare character does not outweigh many.
TEST(PageChoice, OccurrencesDecideBetweenTwoPagesThatLackSomething) {
    // A Hungarian letter that 1250 holds and 1257 lacks, many times; a Lithuanian letter the
    // other way, once.
    std::u32string text;
    for (int i = 0; i < 20; ++i) text += U"\u0151";  // o double acute
    text += U"\u0117";                               // e dot above
    const PageFit fit = ChooseDocumentPage(Text(text));
    EXPECT_EQ(fit.page, 1250);
    EXPECT_EQ(fit.notOwn, 1u);
    EXPECT_EQ(FitPage(1257, Text(text)).notOwn, 20u);
}
#endif

// What a page lacks takes its free codes in order; past them, characters are replaced and have
// no value at all. A character with no fixed place that is carried has none that lasts.
TEST(PageChoice, FitCountsCarriedAndReplacedCharacters) {
    const PageFit ideographInGreek = FitPage(1253, Text(U"\u4E2D"));
    EXPECT_EQ(ideographInGreek.lacking, 1u);
    EXPECT_EQ(ideographInGreek.notOwn, 1u);
    EXPECT_EQ(ideographInGreek.notPortable, 1u);
    // 1252 defines every byte: a letter it lacks is replaced, though it has a fixed place.
    const PageFit polishIn1252 = FitPage(1252, Text(U"\u0142\u0142"));
    EXPECT_EQ(polishIn1252.replaced, 1u);
    EXPECT_EQ(polishIn1252.notPortable, 2u);
    // Kana have fixed places: carried by 936's free codes, they stay portable.
    const PageFit waveDashIn932 = FitPage(932, Text(U"\u301C"));
    EXPECT_EQ(waveDashIn932.lacking, 1u);
    EXPECT_EQ(waveDashIn932.notPortable, 0u);
    EXPECT_EQ(FitPage(1252, {}).doubleByte, 0u);
    EXPECT_GT(FitPage(950, {}).doubleByte, 0u);
}

// Page choice asks a page's holdings, not its model: both must give the same answers, for
// every character, for the free codes and the double-byte characters, and for a page with no
// table at all.
TEST(PageChoice, APagesHoldingsAnswerAsItsModelDoes) {
    std::vector<uint16_t> pages = DocumentPageOrder();
    pages.push_back(1);  // no such page
    for (uint16_t page : pages) {
        SCOPED_TRACE(page);
        const CodePageCharacterModel::PageHoldings& holdings = CodePageCharacterModel::Holdings(page);
        const CodePageCharacterModel model(page);
        EXPECT_EQ(holdings.doubleByte, model.DoubleByteCharacters());
        EXPECT_EQ(holdings.carrierRoom, model.CarrierRoom());
        size_t differ = 0;
        for (uint32_t u = 0; u <= 0x10080; ++u) differ += holdings.Holds(u) != model.HoldsCharacter(u);
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(&CodePageCharacterModel::Holdings(page), &holdings);
    }
}

}  // namespace
}  // namespace cvt
