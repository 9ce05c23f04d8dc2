// The character model: the rules of its value space, checked for every code of every known
// code page against the platform's own tables, read here independently of the model (iconv on
// Linux, MultiByteToWideChar on Windows). Facts of one platform's tables (a byte that iconv's
// 1252 lacks, the double-byte counts of iconv's pages, iconv-only encodings) are checked where
// those tables are.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cerrno>
#include <cstring>
#include <map>

#include "host/code_page_character_model.h"

namespace cvt {
namespace {

#ifdef _WIN32
// An independent decoder over Windows' tables (the page's number is the model's number, but
// for the pages whose table goes by another name).
struct PageDecoder {
    explicit PageDecoder(uint16_t number) : page(number == 938 ? 950 : number == 934 ? 51949 : number) {}
    bool ok() const { return IsValidCodePage(page) != 0; }
    bool DecodesToOne(const uint8_t* bytes, size_t size, uint32_t* unicode) const {
        wchar_t out[4];
        const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                                          static_cast<int>(size), out, 4);
        // The Private Use Area (user-defined codes) is no character for the model.
        if (n != 1 || (out[0] >= 0xD800 && out[0] <= 0xDFFF) || (out[0] >= 0xE000 && out[0] <= 0xF8FF)) return false;
        *unicode = out[0];
        return true;
    }
    bool IsLeadByte(uint8_t b) const { return IsDBCSLeadByteEx(page, b) != 0; }
    UINT page;
};
#else
// An independent decoder: true when the bytes are exactly one character of the page.
struct PageDecoder {
    explicit PageDecoder(uint16_t number) : cd(iconv_open("UCS-4LE", CodePageCharacterModel::IconvName(number).c_str())) {}
    ~PageDecoder() {
        if (ok()) iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    bool DecodesToOne(const uint8_t* bytes, size_t size, uint32_t* unicode) const {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in[2];
        std::memcpy(in, bytes, size);
        uint32_t out[4];
        char* ip = in;
        size_t il = size;
        char* op = reinterpret_cast<char*>(out);
        size_t ol = sizeof out;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return false;
        if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
        if (il != 0 || sizeof out - ol != 4) return false;
        *unicode = out[0];
        return true;
    }
    bool IsLeadByte(uint8_t b) const {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in[1] = {static_cast<char>(b)};
        uint32_t out[4];
        char* ip = in;
        size_t il = 1;
        char* op = reinterpret_cast<char*>(out);
        size_t ol = sizeof out;
        return iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) && errno == EINVAL;
    }
    iconv_t cd;
};
#endif

// Every character of every known page: a value below 0x8000 that maps back to the same code;
// set 0 only for ASCII; double-byte characters in sets 0x24 and above.
TEST(CodePageCharacterModel, EveryCharacterOfEveryKnownPageRoundTripsBelow0x8000) {
    for (const CodePageInfo& page : CodePageCharacterModel::KnownCodePages()) {
        SCOPED_TRACE(page.iconvName);
        const PageDecoder cd(page.number);
        std::string error;
#ifdef _WIN32
        // A page this Windows lacks is reported so by the model, and has nothing to check.
        if (!cd.ok()) {
            EXPECT_FALSE(CodePageCharacterModel::CheckAvailable(page.number, &error));
            EXPECT_NE(error.find("Windows has no table for code page"), std::string::npos) << error;
            continue;
        }
#endif
        ASSERT_TRUE(cd.ok());
        ASSERT_TRUE(CodePageCharacterModel::CheckAvailable(page.number, &error)) << error;
        CodePageCharacterModel model(page.number);
        size_t characters = 0, doubleByte = 0;
        for (unsigned code = 0; code < 0x80; ++code) {
            ASSERT_EQ(model.MapIn(page.number, static_cast<uint16_t>(code)), code);
            ASSERT_EQ(model.MapOut(page.number, static_cast<uint16_t>(code)), code);
        }
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            uint32_t u = 0;
            if (cd.IsLeadByte(byte)) {
                for (unsigned t = 0; t < 0x100; ++t) {
                    const uint8_t pair[2] = {byte, static_cast<uint8_t>(t)};
                    if (!cd.DecodesToOne(pair, 2, &u)) continue;
                    const uint16_t code = static_cast<uint16_t>(b * 256 + t);
                    const uint16_t value = model.MapIn(page.number, code);
                    ASSERT_GE(value, 0x2400) << std::hex << code;
                    ASSERT_LT(value, 0x8000) << std::hex << code;
                    ASSERT_EQ(model.MapOut(page.number, value), code) << std::hex << code;
                    ASSERT_EQ(model.ValueToUnicode(value), u) << std::hex << code;
                    ++characters;
                    ++doubleByte;
                }
            } else if (cd.DecodesToOne(&byte, 1, &u)) {
                const uint16_t value = model.MapIn(page.number, byte);
                ASSERT_GE(value, 0x0100) << std::hex << b;
                ASSERT_LT(value, 0x2400) << std::hex << b;
                ASSERT_EQ(model.MapOut(page.number, value), byte) << std::hex << b;
                ++characters;
            }
        }
        EXPECT_EQ(model.replacementsIn(), 0u);
        EXPECT_EQ(model.replacementsOut(), 0u);
#ifndef _WIN32
        // The counts of iconv's tables that docs/character-values.md gives; all fit below 0x8000.
        const std::map<uint16_t, size_t> kDoubleByteCounts = {{932, 9604},  {934, 8227},  {936, 21791},
                                                              {938, 13911}, {949, 17048}, {950, 13911}};
        const auto known = kDoubleByteCounts.find(page.number);
        EXPECT_EQ(doubleByte, known == kDoubleByteCounts.end() ? 0 : known->second);
#else
        EXPECT_EQ(doubleByte > 0, CodePageCharacterModel::IsDoubleByte(page.number));
#endif
        if (page.number != 20127) {
            EXPECT_GT(characters, 50u);
        }
    }
}

// The flat arrays behind the host's MapCharIn and MapCharOut: every entry they give is what
// MapIn or MapOut gives for that code or value, and what they leave out is what MapIn and
// MapOut replace (a fresh model carries nothing yet); a page other than the document's has
// none, since it maps by meaning.
TEST(CodePageCharacterModel, FlatArraysAgreeWithMapInAndMapOut) {
    for (const CodePageInfo& page : CodePageCharacterModel::KnownCodePages()) {
        SCOPED_TRACE(page.iconvName);
        std::string error;
        if (!CodePageCharacterModel::CheckAvailable(page.number, &error)) continue;
        const CodePageCharacterModel flat(page.number), model(page.number);
        const uint16_t other = page.number == 1252 ? 437 : 1252;
        EXPECT_EQ(flat.FlatMapIn(other), nullptr);
        EXPECT_EQ(flat.FlatMapOut(other), nullptr);
        const uint16_t* in = flat.FlatMapIn(page.number);
        const uint16_t* out = flat.FlatMapOut(page.number);
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        for (unsigned code = 0; code < 0x10000; ++code) {
            const uint16_t value = in[code];
            if (value == CharacterModel::kNoFlatValue) continue;
            ASSERT_EQ(value, model.MapIn(page.number, static_cast<uint16_t>(code))) << std::hex << code;
            ASSERT_EQ(out[value], code) << std::hex << code;
        }
        for (unsigned value = 0; value < 0x10000; ++value) {
            const uint16_t code = out[value];
            if (code == CharacterModel::kNoFlatValue) continue;
            ASSERT_EQ(code, model.MapOut(page.number, static_cast<uint16_t>(value))) << std::hex << value;
        }
        ASSERT_EQ(model.replacementsIn() + model.replacementsOut(), 0u);
        for (unsigned code = 0; code < 0x10000; ++code) {
            if (in[code] != CharacterModel::kNoFlatValue) continue;
            ASSERT_EQ(model.MapIn(page.number, static_cast<uint16_t>(code)), CodePageCharacterModel::kReplacementValue)
                << std::hex << code;
        }
        // A value with no code is "?", unless the page has the other character of its JIS pair.
        for (unsigned value = 0; value < 0x10000; ++value) {
            if (out[value] != CharacterModel::kNoFlatValue) continue;
            const uint32_t partner = JisPairPartner(model.ValueToUnicode(static_cast<uint16_t>(value)));
            const uint16_t standIn = partner != 0 ? out[model.UnicodeToValue(partner)] : CharacterModel::kNoFlatValue;
            ASSERT_EQ(model.MapOut(page.number, static_cast<uint16_t>(value)),
                      standIn != CharacterModel::kNoFlatValue ? standIn : CodePageCharacterModel::kReplacementCode)
                << std::hex << value;
        }
    }
}

TEST(CodePageCharacterModel, TypographicQuotesSitAtTheirFixedPlaces) {
    CodePageCharacterModel model(1252);
    EXPECT_EQ(model.MapIn(1252, 0x91), 0x041B);  // left single quote
    EXPECT_EQ(model.MapIn(1252, 0x92), 0x041C);  // right single quote
    EXPECT_EQ(model.MapIn(1252, 0x93), 0x041F);  // left double quote
    EXPECT_EQ(model.MapIn(1252, 0x94), 0x0420);  // right double quote
    EXPECT_EQ(model.UnicodeToValue(0x2018), 0x041B);
    EXPECT_EQ(model.UnicodeToValue(0x201D), 0x0420);
    // The same characters of another page land on the same values.
    CodePageCharacterModel mac(10000);
    EXPECT_EQ(mac.MapIn(10000, 0xD2), 0x041F);
    EXPECT_EQ(mac.MapIn(10000, 0xD5), 0x041C);
}

// The CJK symbols and punctuation and the kana have places of their own (set 0x22), so that a
// page that lacks them still stores them portably; the older places stay where they were.
TEST(CodePageCharacterModel, KanaAndCjkPunctuationHaveFixedPlaces) {
    const CodePageCharacterModel model(1252);
    const struct {
        uint32_t unicode;
        uint16_t value;
    } kPlaces[] = {
        {0x3000, 0x2200}, {0x301C, 0x221C}, {0x3042, 0x2242}, {0x30FC, 0x22FC}, {0x30FF, 0x22FF},
        {0x20AC, 0x04AF}, {0x0151, 0x0251}, {0xFF5E, 0x105E}, {0xFFFD, 0x10FD}, {0x2018, 0x041B},
    };
    for (const auto& p : kPlaces) {
        EXPECT_EQ(model.UnicodeToValue(p.unicode), p.value) << std::hex << p.unicode;
        EXPECT_EQ(model.ValueToUnicode(p.value), p.unicode) << std::hex << p.value;
        EXPECT_TRUE(CodePageCharacterModel::HasFixedPlace(p.unicode));
    }
    EXPECT_FALSE(CodePageCharacterModel::HasFixedPlace(0x4E2D));  // an ideograph: the page's own
    // The reserved values end below the new set.
    EXPECT_EQ(CodePageCharacterModel::kReservedBase + CodePageCharacterModel::kReservedRoom, 0x2200);
}

// A page that lacks one character of a JIS pair writes the other: the wave dash of EUC-JP in
// 932, 932's fullwidth cent in 1252.
TEST(CodePageCharacterModel, JisPairsStandInForEachOther) {
    const CodePageCharacterModel model(1252);
    const struct {
        uint32_t unicode;
        uint16_t page;
        uint16_t code;
    } kCases[] = {
        {0x301C, 932, 0x8160}, {0x2016, 932, 0x8161}, {0x2212, 932, 0x817C}, {0x00A2, 932, 0x8191},
        {0xFFE0, 1252, 0xA2},  {0xFFE2, 1252, 0xAC},  {0x2015, 1252, 0x97},  {0xFF5E, 1252, 0x3F},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.unicode);
        EXPECT_EQ(model.MapOut(c.page, model.UnicodeToValue(c.unicode)), c.code);
    }
    EXPECT_EQ(model.replacementsOut(), 1u);  // U+FF5E's partner is no character of 1252 either
    EXPECT_EQ(JisPairPartner(0xFF5E), 0x301Cu);
    EXPECT_EQ(JisPairPartner('~'), 0u);
}

// For a conversion whose output is plain text, kept quotes take values of their own, which the
// exports pass to MapCharOut; the quotes not kept, and every other character, stay as they are.
TEST(CodePageCharacterModel, KeptQuotesTakeValuesThatMapBackToThemselves) {
    CodePageCharacterModel model(1252);
    model.KeepQuotes(0x01 | 0x04);  // U+2018 and U+201C
    const uint16_t* flat = model.FlatMapIn(1252);
    ASSERT_NE(flat, nullptr);
    for (uint16_t code : {0x91, 0x93}) {
        SCOPED_TRACE(code);
        const uint16_t value = model.MapIn(1252, code);
        EXPECT_EQ(flat[code], value);
        EXPECT_LT(value, 0x2400);  // no stop to soft returns
        EXPECT_NE(value >> 8, 4);  // no set-4 place, which the exports straighten
        EXPECT_NE(value >> 8, 0);
        EXPECT_EQ(model.MapOut(1252, value), code);
        EXPECT_EQ(model.MapOut(10000, value), code == 0x91 ? 0xD4 : 0xD2);  // by meaning elsewhere
    }
    EXPECT_EQ(model.MapIn(1252, 0x92), 0x041C);
    EXPECT_EQ(model.MapIn(1252, 0x94), 0x0420);
    EXPECT_EQ(model.MapIn(1252, 0xE9), 0x01E9);
    EXPECT_EQ(model.MapIn(10000, 0xD2), model.MapIn(1252, 0x93));  // another page's, by meaning
    EXPECT_EQ(model.replacementsIn() + model.replacementsOut(), 0u);
}

// A carried NUL: the substitute byte is the NUL's value only where the input says it stood for
// one, and that value is written as the code 0.
TEST(CodePageCharacterModel, ACarriedNulMapsBackToZero) {
    for (uint16_t page : {1252, 932}) {
        SCOPED_TRACE(page);
        CodePageCharacterModel model(page);
        bool substitute = false;
        model.CarryNul(0x7F, [&]() { return substitute; });
        EXPECT_EQ(model.MapIn(page, 0x7F), 0x7F);
        substitute = true;
        const uint16_t value = model.MapIn(page, 0x7F);
        EXPECT_EQ(value, model.nulValue());
        EXPECT_GE(value, 0x80);
        EXPECT_LT(value, 0x2400);
        EXPECT_EQ(model.MapOut(page, value), 0);
        EXPECT_EQ(model.FlatMapIn(page)[0x7F], CharacterModel::kNoFlatValue);
        if (page == 932) {
            // A lead byte whose trail byte was a NUL is the pair with trail byte 0.
            CodePageCharacterModel plain(932);
            EXPECT_EQ(model.MapIn(932, 0x817F), plain.MapIn(932, 0x8100));
        }
    }
}

struct CrossCase {
    uint16_t from;
    uint16_t code;
    uint16_t to;
    uint16_t expected;
};

// Between two pages a character goes by its meaning.
TEST(CodePageCharacterModel, ConversionBetweenPagesMapsByMeaning) {
    const CrossCase cases[] = {
        {1252, 0xE9, 850, 0x82},      // e acute
        {850, 0x82, 1252, 0xE9},
        {437, 0xC9, 1252, 0x3F},      // a box corner has no place in 1252
        {1252, 0x80, 858, 0xD5},      // euro sign
        {932, 0x82A0, 936, 0xA4A2},   // hiragana a
        {932, 0x82A0, 949, 0xAAA2},
        {932, 0x9286, 950, 0xA4A4},   // CJK "middle"
        {936, 0xD6D0, 950, 0xA4A4},   // CJK "middle"
        {949, 0xB0A1, 934, 0xB0A1},   // hangul ga
        {1251, 0xC0, 20866, 0xE1},    // Cyrillic A in KOI8-R
        {932, 0x8165, 1252, 0x91},    // a double-byte quote becomes the single-byte one
    };
    for (const CrossCase& c : cases) {
        std::string error;
#ifdef _WIN32
        // Pages that this Windows lacks (858 and EUC-KR under Wine 8) have nothing to convert.
        if (!CodePageCharacterModel::CheckAvailable(c.from, &error) || !CodePageCharacterModel::CheckAvailable(c.to, &error))
            continue;
#endif
        CodePageCharacterModel model(c.from);
        const uint16_t value = model.MapIn(c.from, c.code);
        EXPECT_EQ(model.MapOut(c.to, value), c.expected)
            << std::hex << c.from << " " << c.code << " -> " << c.to << " via " << value;
    }
}

TEST(CodePageCharacterModel, MissingMappingsAreReplacedAndCounted) {
    CodePageCharacterModel model(1252);
    // 0x81 is U+0081 on every platform, as Windows' own table reads it.
    EXPECT_EQ(model.MapIn(1252, 0x81), 0x0181);
    model.MapIn(1252, 0x0100);  // no code of a single-byte page
    EXPECT_EQ(model.replacementsIn(), 1u);
    // The replacement is written as "?" without counting it a second time.
    EXPECT_EQ(model.MapOut(1252, CodePageCharacterModel::kReplacementValue), 0x3F);
    EXPECT_EQ(model.replacementsOut(), 0u);
    // A Cyrillic letter has no code in 1252; a double-byte value has no meaning in a
    // single-byte document.
    EXPECT_EQ(model.MapOut(1252, 0x0610), 0x3F);
    EXPECT_EQ(model.MapOut(1252, 0x3000), 0x3F);
    EXPECT_EQ(model.replacementsOut(), 2u);

    CodePageCharacterModel sjis(932);
    EXPECT_EQ(sjis.MapIn(932, 0x810D), CodePageCharacterModel::kReplacementValue);  // lead byte and CR
    EXPECT_EQ(sjis.replacementsIn(), 1u);
}

// A free code that the output gave out to carry a character (here U+FFFD, the mark of a code
// with no character, written to a transcoded output) is still a code with no character when it
// comes in a file read in the page itself: replaced and counted each time, as before the output
// gave it out. Only a transcoded input reads it as what it carries.
TEST(CodePageCharacterModel, AnOutputsCarrierIsNoCharacterInAnInputReadInThePage) {
    CodePageCharacterModel model(1253);
    model.AllowCarriersOut(true);
    const uint16_t carrier = model.MapOut(1253, CodePageCharacterModel::kReplacementValue);
    ASSERT_GE(carrier, 0x80) << "1253 has no free code here";
    EXPECT_EQ(model.MapIn(1253, carrier), CodePageCharacterModel::kReplacementValue);
    EXPECT_EQ(model.MapIn(1253, carrier), CodePageCharacterModel::kReplacementValue);
    EXPECT_EQ(model.replacementsIn(), 2u);
    model.AllowCarriersIn(true);
    EXPECT_EQ(model.MapIn(1253, carrier), CodePageCharacterModel::kReplacementValue);
    EXPECT_EQ(model.replacementsIn(), 2u);
}

// U+FFFD's value written as "?" is counted unless it is the mark of a code MapIn counted: a
// stream's or a Scriva file's own U+FFFD lost is a loss like any other character's.
TEST(CodePageCharacterModel, AUFFFDOfTheInputsOwnWrittenAsQuestionMarkIsCounted) {
    CodePageCharacterModel model(1253);
    EXPECT_EQ(model.MapOut(1253, CodePageCharacterModel::kReplacementValue), 0x3F);
    EXPECT_EQ(model.replacementsOut(), 1u);
    model.MapIn(1253, 0x0100);  // no code of a single-byte page: one mark
    EXPECT_EQ(model.replacementsIn(), 1u);
    EXPECT_EQ(model.MapOut(1253, CodePageCharacterModel::kReplacementValue), 0x3F);
    EXPECT_EQ(model.replacementsOut(), 1u);
    EXPECT_EQ(model.MapOut(1253, CodePageCharacterModel::kReplacementValue), 0x3F);
    EXPECT_EQ(model.replacementsOut(), 2u);
}

TEST(CodePageCharacterModel, DoubleByteCodesAreDenseInAscendingOrder) {
    CodePageCharacterModel model(936);
    EXPECT_EQ(model.MapIn(936, 0x8140), 0x2400);  // the first GBK code
    EXPECT_EQ(model.MapIn(936, 0x8141), 0x2401);
    EXPECT_EQ(model.MapIn(936, 0x8180), 0x2400 + 0x3F);  // 0x817F is no code
    EXPECT_LT(model.MapIn(936, 0xFE4F), 0x8000);
}

TEST(CodePageCharacterModel, CodePagesResolveByNumberNameOrIconvName) {
    uint16_t number = 0;
    std::string error;
    ASSERT_TRUE(CodePageCharacterModel::ResolveCodePage("932", &number, &error));
    EXPECT_EQ(number, 932);
    ASSERT_TRUE(CodePageCharacterModel::ResolveCodePage("cp1252", &number, &error));
    EXPECT_EQ(number, 1252);
    ASSERT_TRUE(CodePageCharacterModel::ResolveCodePage("GBK", &number, &error));
    EXPECT_EQ(number, 936);
    ASSERT_TRUE(CodePageCharacterModel::ResolveCodePage("ISO-8859-15", &number, &error));
    EXPECT_EQ(number, 28605);
#ifndef _WIN32
    // A single-byte iconv encoding outside the list gets a number of its own and works.
    ASSERT_TRUE(CodePageCharacterModel::ResolveCodePage("KOI8-T", &number, &error)) << error;
    EXPECT_GE(number, 0xFE00);
    EXPECT_EQ(CodePageCharacterModel::IconvName(number), "KOI8-T");
    CodePageCharacterModel model(number);
    EXPECT_EQ(model.MapOut(number, model.MapIn(number, 0xE1)), 0xE1);
#else
    // Windows has no table for an encoding that only iconv knows.
    EXPECT_FALSE(CodePageCharacterModel::ResolveCodePage("KOI8-T", &number, &error));
    EXPECT_NE(error.find("Windows does not know the encoding KOI8-T"), std::string::npos) << error;
#endif

    EXPECT_FALSE(CodePageCharacterModel::ResolveCodePage("1234", &number, &error));
    EXPECT_NE(error.find("unknown code page 1234"), std::string::npos);
    EXPECT_FALSE(CodePageCharacterModel::ResolveCodePage("EUC-JP", &number, &error));
    EXPECT_NE(error.find("no code page"), std::string::npos);
    EXPECT_FALSE(CodePageCharacterModel::ResolveCodePage("NO-SUCH-CODE", &number, &error));
}

// Names for --code-page: pages by number, name and alias; every other encoding iconv knows is
// transcoded; an unknown name is refused with the names known.
TEST(CodePageCharacterModel, EncodingsResolveToPagesOrTranscodedEncodings) {
    const struct {
        const char* name;
        bool isPage;
        uint16_t page;
        const char* iconvName;
    } kCases[] = {
        {"UTF-8", false, 0, "UTF-8"},   {"utf8", false, 0, "UTF-8"},     {"65001", false, 0, "UTF-8"},
        {"SJIS", true, 932, ""},        {"Shift_JIS", true, 932, ""},    {"GB2312", true, 936, ""},
        {"EUC-CN", true, 936, ""},      {"GBK", true, 936, ""},          {"UHC", true, 949, ""},
        {"EUC-KR", true, 949, ""},      {"Big5", true, 950, ""},         {"1252", true, 1252, ""},
        {"EUC-JP", false, 0, "EUC-JP"}, {"utf-16le", false, 0, "UTF-16LE"}, {"GB18030", false, 0, "GB18030"},
        {"ISO-2022-JP", false, 0, "ISO-2022-JP"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TextEncoding encoding;
        std::string error;
        ASSERT_TRUE(CodePageCharacterModel::ResolveEncoding(c.name, &encoding, &error)) << error;
        EXPECT_EQ(encoding.isPage, c.isPage);
        if (c.isPage) EXPECT_EQ(encoding.page, c.page);
        else EXPECT_EQ(encoding.iconvName, c.iconvName);
    }
    TextEncoding encoding;
    std::string error;
    EXPECT_FALSE(CodePageCharacterModel::ResolveEncoding("NO-SUCH-CODE", &encoding, &error));
    EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
    EXPECT_NE(error.find("1252"), std::string::npos) << error;
    EXPECT_NE(error.find("cvthost code-pages"), std::string::npos) << error;
}

}  // namespace
}  // namespace cvt
