// What a text input with no encoding named is read as: its byte-order mark, UTF-8 (also with
// a few stray bytes), the charset detector's trusted answers on real text, else the fallback.
// And the stray bytes carried through the transcoding layers as themselves.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "host/encoding_detection.h"
#include "host/code_page_character_model.h"
#include "host/transcoding_streams.h"
#include "tests/host/slice_input.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

TEST(EncodingDetection, ByteOrderMarksLongestFirst) {
    const struct {
        std::string block;
        const char* encoding;
        size_t length;
    } kCases[] = {
        {std::string("\xFF\xFE\x00\x00" "a\0\0\0", 8), "UTF-32LE", 4},
        {std::string("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4},
        {std::string("\xFF\xFE" "a\0", 4), "UTF-16LE", 2},
        {std::string("\xFE\xFF\0a", 4), "UTF-16BE", 2},
        {"\xEF\xBB\xBF" "a", "UTF-8", 3},
        {"\xFF" "a", "", 0},
        {"", "", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoding);
        const ByteOrderMark mark = FindByteOrderMark(c.block);
        EXPECT_EQ(mark.encoding, c.encoding);
        EXPECT_EQ(mark.length, c.length);
    }
}

TEST(EncodingDetection, Utf16WithoutAMarkIsFoundByTheZeroBytesOfItsAscii) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string block;
        bool whole;
        const char* encoding;
    } kCases[] = {
        {"little-endian", "N\0a\0m\0e\0\t\0K\0\xF6\0l\0n\0\r\0\n\0"s, true, "UTF-16LE"},
        {"big-endian", "\0N\0a\0m\0e\0\t\0K\0\xF6\0l\0n\0\r\0\n"s, true, "UTF-16BE"},
        // Half ASCII, half CJK: still found; less ASCII than that is not.
        {"half ASCII", "a\0b\0\x2B\x59\x2C\x59"s, true, "UTF-16LE"},
        {"mostly CJK", "a\0\x2B\x59\x2C\x59\x2D\x59"s, true, ""},
        // A surrogate pair; a high one cut off by the block's end only when more may follow.
        {"surrogate pair", "a\0b\0c\0\x3D\xD8\x00\xDE"s, true, "UTF-16LE"},
        {"lone low surrogate", "a\0b\0c\0\x00\xDE"s, true, ""},
        {"high surrogate cut off", "a\0b\0c\0\x3D\xD8"s, false, "UTF-16LE"},
        {"high surrogate at the end", "a\0b\0c\0\x3D\xD8"s, true, ""},
        // UTF-32's pattern and a text's padding of zeros are not UTF-16.
        {"UTF-32LE", "a\0\0\0b\0\0\0c\0\0\0d\0\0\0"s, true, ""},
        {"zero padding", "ab\0\0\0\0\0\0\0\0"s, true, ""},
        {"1252 text", "caf\xE9 cr\xE8me"s, true, ""},
        {"too short", "a\0b\0c\0"s, true, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindUtf16Pattern(c.block, c.whole).encoding, c.encoding);
    }
}

TEST(EncodingDetection, Utf8WithAFewStrayBytesIsMostlyUtf8) {
    const CodePageCharacterModel model(1252);
    // A Hungarian line edited in two editors: eight letters of UTF-8, three bytes of 1252.
    const std::string block = "\xC5\x91r\xC3\xB6k \xC5\x91s \xC3\xA9s \x93id\xE9zet\x94 \xC5\x91\xC5\x91\xC3\xA1\xC3\xA9";
    const Utf8Account account = CountUtf8(block, true);
    EXPECT_EQ(account.multiByte, 8u);
    EXPECT_EQ(account.stray, 3u);
    EXPECT_EQ(account.firstStray, 15);
    EXPECT_EQ(account.firstStrayByte, 0x93);
    EXPECT_EQ(account.strayBytes, (std::vector<uint8_t>{0x93, 0x94, 0xE9}));
    EXPECT_FALSE(IsMostlyUtf8(account));  // three strays want twelve letters
    const EncodingFinding finding = FindEncoding(model, block + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true);
    EXPECT_EQ(finding.reason, EncodingSource::MostlyUtf8);
    EXPECT_EQ(finding.encoding, "UTF-8");

    // A character cut off by the block's end is a stray only when the block is the whole input.
    EXPECT_EQ(CountUtf8("\xC3\xA9 \xE2\x82", false).stray, 0u);
    EXPECT_EQ(CountUtf8("\xC3\xA9 \xE2\x82", true).stray, 2u);
}

// The count of a block's UTF-8 sequences agrees with the platform's UTF-8 decoder on every
// arrangement of the bytes where well-formedness turns, up to four bytes, each followed by
// ASCII or cut off by the block's end.
TEST(EncodingDetection, Utf8CountAgreesWithTheDecoder) {
    const CodePageCharacterModel model(1252);
    // The decoder's own count: a stray for each byte where it stops, a cut-off tail a
    // character unless the input ends there.
    auto decoderCount = [&](std::string_view block, bool whole) {
        std::unique_ptr<UnicodeDecoder> decoder = model.OpenDecoder("UTF-8");
        uint64_t multiByte = 0, stray = 0;
        int64_t firstStray = -1;
        size_t at = 0;
        uint32_t chars[8];
        while (at < block.size()) {
            const auto r = decoder->Decode(reinterpret_cast<const uint8_t*>(block.data()) + at, block.size() - at,
                                           chars, 8);
            for (size_t i = 0; i < r.produced; ++i) {
                if (!IsUnicodeScalar(chars[i])) {
                    if (stray++ == 0) firstStray = static_cast<int64_t>(at);
                } else {
                    multiByte += chars[i] >= 0x80 ? 1 : 0;
                }
            }
            at += r.consumed;
            if (r.stop == UnicodeDecoder::Stop::Incomplete) {
                if (whole || !BeginsUtf8Character(model, block.substr(at)))
                    for (; at < block.size(); ++at)
                        if (stray++ == 0) firstStray = static_cast<int64_t>(at);
                break;
            }
            if ((r.stop == UnicodeDecoder::Stop::Invalid || (r.consumed == 0 && r.produced == 0)) && at < block.size()) {
                if (stray++ == 0) firstStray = static_cast<int64_t>(at);
                ++at;
            }
        }
        return std::tuple(multiByte, stray, firstStray);
    };
    const uint8_t kTurns[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                              0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::string bytes;
    std::function<void(size_t)> each = [&](size_t depth) {
        for (const bool whole : {true, false}) {
            for (const std::string& block : {"a" + bytes, "a" + bytes + "z"}) {
                const Utf8Account account = CountUtf8(block, whole);
                const auto [multiByte, stray, firstStray] = decoderCount(block, whole);
                ASSERT_EQ(std::tuple(account.multiByte, account.stray, account.firstStray),
                          std::tuple(multiByte, stray, firstStray))
                    << ::testing::PrintToString(block) << (whole ? " whole" : " cut");
            }
        }
        if (depth == 4) return;
        for (const uint8_t b : kTurns) {
            bytes.push_back(static_cast<char>(b));
            each(depth + 1);
            bytes.pop_back();
        }
    };
    each(0);
}

TEST(EncodingDetection, LegacyTextIsNeverMostlyUtf8) {
    // East Asian double-byte text forms valid UTF-8 sequences by chance more than any other.
    const CodePageCharacterModel model(1252);
    const struct {
        const char* fixture;
        const char* encoding;
    } kCases[] = {
        {"cli/cjk/japanese.txt", "EUC-JP"},  {"cli/cjk/japanese.txt", "SHIFT_JIS"},
        {"cli/cjk/chinese-simplified.txt", "GBK"}, {"cli/cjk/chinese-traditional.txt", "BIG5"},
        {"cli/cjk/korean.txt", "CP949"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoding);
        const Utf8Account account = CountUtf8(testing::InCodePage(testing::ReadFixture(c.fixture), c.encoding), true);
        EXPECT_GT(account.multiByte, 0u);
        EXPECT_FALSE(IsMostlyUtf8(account));
    }
}

TEST(EncodingDetection, DetectorAnswersAreTrustedButForLatinPages) {
    const struct {
        const char* answer;
        const char* encoding;
        bool trusted;
    } kCases[] = {
        {"SHIFT_JIS", "932", true},  {"GB18030", "936", true},       {"UHC", "949", true},
        {"EUC-JP", "EUC-JP", true},  {"ISO-8859-8", "1255", true},   {"TIS-620", "874", true},
        {"KOI8-R", "KOI8-R", true},  {"WINDOWS-1250", "1250", true}, {"IBM852", "CP852", false},
        {"MAC-CENTRALEUROPE", "MAC-CENTRALEUROPE", false},           {"ISO-8859-1", "ISO-8859-1", false},
        {"ASCII", "", false},        {"", "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        const DetectorReading reading = ReadDetectorAnswer(c.answer);
        EXPECT_EQ(reading.encoding, c.encoding);
        EXPECT_EQ(reading.trusted, c.trusted);
    }
}

#ifndef _WIN32  // the detector behind these answers is uchardet's
TEST(EncodingDetection, RealTextInLegacyEncodingsIsReadInThem) {
    const CodePageCharacterModel model(1252);
    const struct {
        std::string block;
        EncodingSource reason;
        const char* encoding;
    } kCases[] = {
        {testing::InCodePage(testing::ReadFixture("cli/cjk/japanese.txt"), "EUC-JP"), EncodingSource::Detector, "EUC-JP"},
        {testing::InCodePage(testing::ReadFixture("cli/cjk/japanese.txt"), "SHIFT_JIS"), EncodingSource::Detector, "932"},
        {testing::InCodePage(testing::ReadFixture("cli/cjk/chinese-simplified.txt"), "GBK"), EncodingSource::Detector, "936"},
        {testing::InCodePage(testing::ReadFixture("cli/cjk/chinese-traditional.txt"), "BIG5"), EncodingSource::Detector, "950"},
        {testing::InCodePage("Съешь же ещё этих мягких французских булок, да выпей чаю.\n", "KOI8-R"),
         EncodingSource::Detector, "KOI8-R"},
        // Too short to tell, and a Latin guess: the default page.
        {"caf\xE9\n", EncodingSource::DetectorDistrusted, ""},
        // Two bytes of French 1252, which the detector calls 1250: too few to take its word.
        {"\xE9t\xE9\n", EncodingSource::DetectorUnsure, ""},
        {"plain\n", EncodingSource::Plan, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoding);
        const EncodingFinding finding = FindEncoding(model, c.block, true);
        EXPECT_EQ(finding.reason, c.reason) << finding.detectorAnswer;
        EXPECT_EQ(finding.encoding, c.encoding);
    }
}

// Short Central European text, which shares most accented letters with Western text, is read
// in its page on the few bytes that the detector's answer and 1252 read differently: one ő
// (õ in 1252), ş between letters (º), ă not before o or e (ã), ł (³). Western text that the
// detector takes for such a page keeps 1252: Portuguese ã before o, Estonian õ as a word's
// second letter, Ð outweighed by è, and a Spanish ó that both pages read alike.
TEST(EncodingDetection, ShortLatinTextIsReadInThePageItsDifferingLettersShow) {
    const CodePageCharacterModel model(1252);
    const struct {
        const char* utf8;
        const char* page;
        EncodingSource reason;
        const char* encoding;
    } kCases[] = {
        {"Törlés megerősítése", "ISO-8859-2", EncodingSource::DetectorLetters, "ISO-8859-2"},
        {"Győr, Szőlő utca 12.", "CP1250", EncodingSource::DetectorLetters, "ISO-8859-2"},
        // ISO-8859-16 answered: read in ISO-8859-2, whose ş ţ stand for its ș ț.
        {"Sunteţi sigur că doriţi să ştergeţi acest fişier?", "ISO-8859-2", EncodingSource::DetectorLetters,
         "ISO-8859-2"},
        {"Fişierul nu a putut fi găsit.", "CP1250", EncodingSource::DetectorLetters, "ISO-8859-2"},
        // 1250 answered on fewer than eight bytes.
        {"Setări", "CP1250", EncodingSource::DetectorLetters, "1250"},
        {"Błąd zapisu", "CP1250", EncodingSource::DetectorLetters, "1250"},
        {"Błąd zapisu", "ISO-8859-2", EncodingSource::DetectorLetters, "ISO-8859-2"},
        {"Příliš žluťoučký kůň úpěl ďábelské ódy.", "ISO-8859-2", EncodingSource::DetectorLetters, "ISO-8859-2"},
        {"Dosya bulunamadı: geçersiz değer", "ISO-8859-9", EncodingSource::DetectorLetters, "ISO-8859-9"},
        {"Áustria\nAzerbaijão\nBarém\nBielorússia\nBélgica", "CP1252", EncodingSource::DetectorDistrusted, ""},
        {"Valitud fail pole GPG võtmefail või see on rikutud.", "CP1252", EncodingSource::DetectorDistrusted, ""},
        {"Vietnamita (AÐERTY)\nWin è applicato a Stamp e al solito Win)", "CP1252",
         EncodingSource::DetectorDistrusted, ""},
        {"Configuración", "CP1252", EncodingSource::DetectorDistrusted, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.utf8);
        const EncodingFinding finding = FindEncoding(model, testing::InCodePage(std::string(c.utf8) + "\n", c.page), true);
        EXPECT_EQ(finding.reason, c.reason) << finding.detectorAnswer;
        EXPECT_EQ(finding.encoding, c.encoding) << finding.detectorAnswer;
    }
}
#endif

// Stray bytes go through the document page as carried characters and come out of a UTF-8
// output as the bytes they were; in any other output they are characters it lacks.
TEST(EncodingDetection, StrayBytesAreCarriedAsThemselves) {
    const std::string text = "\xC5\x91 \x81 \xC3\xA9\xFF\n";
    for (size_t slice : {1, 3, 64}) {
        SCOPED_TRACE(slice);
        CodePageCharacterModel model(932);  // free codes to carry with on every platform
        model.AllowCarriersIn(true);
        model.AllowCarriersOut(true);
        LossAccount losses;
        TranscodingInput input(std::make_unique<testing::SliceInput>(text, slice), model.OpenDecoder("UTF-8"), model,
                               &losses, true);
        input.KeepStrayBytes(true);
        std::string page;
        uint8_t b = 0;
        while (input.ReadByte(&b) == 0) page.push_back(static_cast<char>(b));
        EXPECT_EQ(losses.Count(LossKind::StrayByte), 2u);
        EXPECT_EQ(losses.First(LossKind::StrayByte).offset, 3);
        EXPECT_EQ(losses.Count(LossKind::InvalidInput), 0u);

        for (bool utf8 : {true, false}) {
            LossAccount outLosses;
            auto target = std::make_unique<MemoryOutput>();
            MemoryOutput* written = target.get();
            {
                TranscodingOutput output(std::move(target), model.OpenEncoder(utf8 ? "UTF-8" : "UTF-16LE"), model,
                                         &outLosses, false);
                output.WriteStrayBytes(utf8);
                output.WriteBlock(reinterpret_cast<const uint8_t*>(page.data()), page.size());
                output.Finish();
                if (utf8) {
                    EXPECT_EQ(written->bytes(), text);
                    EXPECT_EQ(outLosses.Total(), 0u);
                } else {
                    EXPECT_EQ(outLosses.Count(LossKind::NotInTargetPage), 2u);
                    EXPECT_EQ(DescribeCharacter(outLosses.FirstCharacter(LossKind::NotInTargetPage)), "byte 0x81");
                }
            }
        }
    }
}

}  // namespace
}  // namespace cvt
