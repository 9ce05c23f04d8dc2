// The fixed table from encodings to document pages, and which encodings use it.
#include <gtest/gtest.h>

#include <set>

#include "host/encoding_pages.h"
#include "host/code_page_character_model.h"

namespace cvt {
namespace {

TEST(EncodingPages, LegacyNamesGiveTheirScriptsWindowsPage) {
    const struct {
        const char* name;
        uint16_t page;
    } kCases[] = {
        {"EUC-JP", 932},      {"eucjp", 932},       {"ISO-2022-JP", 932}, {"Shift_JIS", 932},
        {"SHIFT-JIS", 932},   {"EUC-KR", 949},      {"UHC", 949},         {"GB2312", 936},
        {"gbk", 936},         {"GB18030", 936},     {"Big5", 950},        {"BIG5-HKSCS", 950},
        {"KOI8-R", 1251},     {"KOI8-U", 1251},     {"ISO-8859-5", 1251}, {"IBM866", 1251},
        {"ISO-8859-2", 1250}, {"iso_8859-7", 1253}, {"ISO-8859-9", 1254}, {"ISO-8859-8", 1255},
        {"ISO-8859-6", 1256}, {"ISO-8859-4", 1257}, {"ISO-8859-13", 1257}, {"TIS-620", 874},
        {"ISO-8859-11", 874}, {"ISO-8859-1", 1252}, {"ISO-8859-15", 1252}, {"CP437", 1252},
        {"CP850", 1252},      {"MACINTOSH", 1252},
        // No row: the page is chosen from the text.
        {"UTF-8", 0},         {"UTF-16LE", 0},      {"ISO-8859-3", 0},    {"", 0},
        {"EUC", 0},  // a prefix of a name is no name
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TablePageOf(c.name), c.page);
    }
}

TEST(EncodingPages, EachNameHasOneRow) {
    std::set<std::string> seen;
    for (const EncodingPageRow& row : EncodingPageTable())
        for (std::string_view name : row.encodings) {
            std::string folded;
            for (char c : name)
                if (c != '-' && c != '_') folded.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            EXPECT_TRUE(seen.insert(folded).second) << name;
        }
}

// A page the drivers read is its own document page, named by number or by a name in the
// table; an encoding read through a page takes the table's.
TEST(EncodingPages, DocumentPageOfAPageIsItselfOfAnEncodingTheTables) {
    const struct {
        const char* given;
        uint16_t page;
    } kCases[] = {
        {"KOI8-R", 20866}, {"ISO-8859-2", 28592}, {"SJIS", 932},  {"866", 866},
        {"EUC-JP", 932},   {"20932", 932},        {"GB18030", 936}, {"UTF-8", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given);
        TextEncoding encoding;
        std::string error;
        ASSERT_TRUE(CodePageCharacterModel::ResolveEncoding(c.given, &encoding, &error)) << error;
        EXPECT_EQ(DocumentPageOf(encoding), c.page);
    }
}

}  // namespace
}  // namespace cvt
