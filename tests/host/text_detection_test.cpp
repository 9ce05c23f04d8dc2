// What the host finds in an input's first block: UTF-8 or not, the document page, and the
// delimited import's record delimiter.
#include <gtest/gtest.h>

#include "common/lead_bytes.h"
#include "host/code_page_character_model.h"
#include "host/resolve.h"

namespace cvt {
namespace {

TEST(TextDetection, Utf8ByItsMarkOrByAMultiByteSequence) {
    const CodePageCharacterModel model(1252);
    const struct {
        std::string block;
        bool whole;
        bool utf8;
    } kCases[] = {
        {"plain ASCII\n", true, false},
        {"\xEF\xBB\xBF" "ASCII after a mark", true, true},
        {"caf\xC3\xA9", true, true},
        {"caf\xE9", true, false},                 // 1252
        {"ok \xC3\xA9 then \xE9", true, false},   // one invalid byte: not UTF-8
        {"\xC3\xA9 cut \xE2\x82", false, true},   // a block cut inside a character
        {"\xC3\xA9 cut \xE2\x82", true, false},   // the whole input cut: not UTF-8
        // Values past U+10FFFF and surrogates that a lax decoder would give are no character,
        // whole or cut off at the block's end by one byte or more.
        {"\xC3\xA9 ab\xF5\x90\x95\x90" "cd", true, false},
        {"\xC3\xA9 ab\xF4\x90\x80\x80" "cd", true, false},
        {"\xC3\xA9 \xED\xA0\x80", true, false},
        {"\xC3\xA9 \xF4\x90\x80", false, false},
        {"\xC3\xA9 \xF4\x90", false, false},
        {"\xC3\xA9 \xF5", false, false},
        {"\xC3\xA9 \xED\xA0", false, false},
        {"\xC3\xA9 \xE0\x80", false, false},  // only an overlong form begins so
        // Cut off where a character may still follow: the first byte alone, or a valid start.
        {"\xC3\xA9 \xF4", false, true},
        {"\xC3\xA9 \xF0", false, true},
        {"\xC3\xA9 \xE0", false, true},
        {"\xC3\xA9 \xF0\x90\x80", false, true},
        {"\xC3\xA9 \xF4\x8F", false, true},
        {"", true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(LooksLikeUtf8(model, c.block, c.whole), c.utf8);
    }
}

TEST(TextDetection, RecordDelimiterIsTheFirstLineEndOutsideQuotes) {
    const struct {
        std::u32string text;
        std::string quote;
        std::string found;
    } kCases[] = {
        {U"a,b\r\nc,d\r\n", "\"", "\r\n"},
        {U"a,b\nc,d\n", "\"", "\n"},
        {U"a,b\rc,d\r", "\"", "\r"},
        {U"\"x\r\ny\",b\nc\n", "\"", "\n"},        // the CR LF inside quotes does not count
        {U"\"x \"\"q\"\"\ny\",b\r\n", "\"", "\r\n"},  // doubled quotes stay inside
        {U"'a\n',b\r\n", "'", "\r\n"},
        {U"a,b", "\"", ""},
        {U"\"never closed\n", "\"", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FindRecordDelimiter(c.text, c.quote), c.found);
    }
}

// Every character a double-byte page holds is a code that the import reads whole and that
// decodes back to the character (the import's own lead bytes: reader_test.cpp).
TEST(TextDetection, HeldCharactersAreCodesTheImportReadsWhole) {
    for (uint16_t page : {932, 934, 936, 938, 949, 950}) {
        SCOPED_TRACE(page);
        CodePageCharacterModel model(page);
        for (uint32_t u = 0x80; u < 0x10000; ++u) {
            if (!model.HoldsCharacter(u)) continue;
            const uint16_t code = model.DocumentCode(u);
            const bool pair = code > 0xFF;
            ASSERT_EQ(IsImportLeadByte(page, static_cast<uint8_t>(pair ? code >> 8 : code)), pair)
                << std::hex << u;
            ASSERT_EQ(model.DocumentUnicode(code), u) << std::hex << u;
        }
    }
}

}  // namespace
}  // namespace cvt
