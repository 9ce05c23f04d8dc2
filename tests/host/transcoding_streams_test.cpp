// The transcoding layers of the host's streams, alone: text decoded into the document page's
// bytes (whole and a few bytes per refill, so that characters are cut at every place), and the
// page's bytes encoded back (blocks cut inside a double-byte code); what cannot be carried is
// replaced and noted with its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/code_page_character_model.h"
#include "host/transcoding_streams.h"
#include "tests/host/slice_input.h"

namespace cvt {
namespace {

using testing::SliceInput;
using testing::SliceOptions;

std::string ReadAll(InputStream& input) {
    std::string bytes;
    uint8_t b = 0;
    while (input.ReadByte(&b) == 0) bytes.push_back(static_cast<char>(b));
    return bytes;
}

struct Decoded {
    std::string bytes;
    LossAccount losses;
};

Decoded Decode(const CodePageCharacterModel& model, const std::string& encoding, const std::string& text,
               size_t slice) {
    Decoded d;
    TranscodingInput input(std::make_unique<SliceInput>(text, slice), model.OpenDecoder(encoding), model,
                           &d.losses, encoding == "UTF-8");
    d.bytes = ReadAll(input);
    return d;
}

const size_t kSlices[] = {1, 2, 3, 7, 64, 65536};

TEST(TranscodingInput, DecodesIntoTheDocumentPageInEverySlice) {
    const struct {
        const char* name;
        uint16_t page;
        const char* encoding;
        std::string text;
        std::string expected;
    } kCases[] = {
        {"UTF-8 into 1252", 1252, "UTF-8", "caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D\r\n",
         "caf\xE9 \x96 \x93q\x94\r\n"},
        {"mark dropped", 1252, "UTF-8", "\xEF\xBB\xBF" "a\xC3\xA9", "a\xE9"},
#ifndef _WIN32  // carried by a free code of iconv's 1250
        {"a mark inside is a character", 1250, "UTF-8", "a\xEF\xBB\xBF", std::string("a\x81", 2)},
#endif
        {"UTF-8 into 932", 932, "UTF-8", "\xE3\x81\x82\xE6\xBC\xA2 x", "\x82\xA0\x8A\xBF x"},
        {"UTF-16LE into 1251", 1251, "UTF-16LE", std::string("\x10\x04\x0A\x00", 4), "\xC0\n"},
        {"EUC-JP into 932", 932, "EUC-JP", "\xA4\xA2\n", "\x82\xA0\n"},
    };
    for (const auto& c : kCases) {
        for (size_t slice : kSlices) {
            SCOPED_TRACE(std::string(c.name) + ", slice " + std::to_string(slice));
            CodePageCharacterModel model(c.page);
            const Decoded d = Decode(model, c.encoding, c.text, slice);
            EXPECT_EQ(d.bytes, c.expected);
            EXPECT_EQ(d.losses.Total(), 0u);
        }
    }
}

// Windows' own 1250 has a character for every byte but one, so it has almost no free codes to
// carry with: the cases of iconv's free codes run where iconv's tables are.
#ifndef _WIN32
// Characters the page lacks take its unassigned codes (iconv's 1250 has five: 0x81, 0x83, 0x88,
// 0x90, 0x98), each the same code every time, and read back through MapIn with their own values.
TEST(TranscodingInput, CarriesWhatThePageLacksUntilItsFreeCodesRunOut) {
    CodePageCharacterModel model(1250);
    model.AllowCarriersIn(true);
    // U+0101, U+0113, U+2192, U+0101 again, U+1F600 (no value of its own), then two more.
    const std::string text = "\xC4\x81\xC4\x93\xE2\x86\x92\xC4\x81\xF0\x9F\x98\x80\n\xC4\x80\xC4\x92";
    const Decoded d = Decode(model, "UTF-8", text, 2);
    EXPECT_EQ(d.bytes, std::string("\x81\x83\x88\x81\x90\n\x98?", 8));
    EXPECT_EQ(model.MapIn(1250, 0x81), 0x0201);  // its fixed place in set 2
    EXPECT_EQ(model.MapIn(1250, 0x90), CodePageCharacterModel::kReservedBase);
    EXPECT_EQ(model.ValueToUnicode(CodePageCharacterModel::kReservedBase), 0x1F600u);
    EXPECT_EQ(model.ReservedValues(), 1u);
    // The sixth character found no code: replaced, with its place.
    ASSERT_EQ(d.losses.Count(LossKind::NotInDocumentPage), 1u);
    const TextPlace& p = d.losses.First(LossKind::NotInDocumentPage);
    EXPECT_EQ(p.line, 2u);
    EXPECT_EQ(p.column, 2u);
    EXPECT_EQ(p.offset, 16);
    EXPECT_EQ(d.losses.FirstCharacter(LossKind::NotInDocumentPage), 0x112u);
}
#endif

TEST(TranscodingInput, BytesThatAreNoCharacterAreReplacedWithTheirPlace) {
    for (size_t slice : kSlices) {
        SCOPED_TRACE(slice);
        CodePageCharacterModel model(1252);
        // A lone continuation byte on line 2, and a sequence cut off by the end of the input.
        const Decoded d = Decode(model, "UTF-8", "ab\r\nc\x80\xC3\xA9\xE2\x82", slice);
        EXPECT_EQ(d.bytes, "ab\r\nc?\xE9?");
        ASSERT_EQ(d.losses.Count(LossKind::InvalidInput), 2u);
        const TextPlace& p = d.losses.First(LossKind::InvalidInput);
        EXPECT_EQ(p.line, 2u);
        EXPECT_EQ(p.column, 2u);
        EXPECT_EQ(p.offset, 5);
    }
}

// A decoder's value past U+10FFFF or in the surrogates is no character: each of its bytes is
// replaced and counted, as the platforms' strict UTF-8 decoders read them, and nothing is
// carried.
TEST(TranscodingInput, ValuesBeyondUnicodeAreNoCharacter) {
    const struct {
        const char* name;
        const char* encoding;
        std::string text;
        std::string expected;
        uint64_t invalid;
    } kCases[] = {
        {"F5 lead", "UTF-8", "ab\xF5\x90\x95\x90" "cd\r\n", "ab????cd\r\n", 4},
        {"past U+10FFFF", "UTF-8", "ab\xF4\x90\x80\x80" "cd", "ab????cd", 4},
        {"five bytes", "UTF-8", "a\xF8\x88\x80\x80\x80", "a?????", 5},
        {"surrogate", "UTF-8", "a\xED\xA0\x80" "b", "a???b", 3},
#ifndef _WIN32  // iconv's UCS-4 takes every 31-bit value
        {"UCS-4 past U+10FFFF", "UCS-4LE", std::string("a\0\0\0\0\0\x11\0", 8), "a??", 2},
        {"UCS-4 surrogate", "UCS-4LE", std::string("a\0\0\0\0\xD8\0\0", 8), "a??", 2},
#endif
    };
    for (const auto& c : kCases) {
        for (size_t slice : kSlices) {
            SCOPED_TRACE(std::string(c.name) + ", slice " + std::to_string(slice));
            CodePageCharacterModel model(1250);
            model.AllowCarriersIn(true);
            const size_t room = model.CarrierRoom();
            const Decoded d = Decode(model, c.encoding, c.text, slice);
            EXPECT_EQ(d.bytes, c.expected);
            EXPECT_EQ(d.losses.Count(LossKind::InvalidInput), c.invalid);
            EXPECT_EQ(d.losses.Count(LossKind::NotInDocumentPage), 0u);
            EXPECT_EQ(model.CarrierRoom(), room);  // no free code taken
        }
    }
}

// A decoder of another model that hands on any 32-bit value, four bytes each.
class LaxDecoder : public UnicodeDecoder {
public:
    Result Decode(const uint8_t* in, size_t size, uint32_t* out, size_t room) override {
        size_t n = 0;
        for (; n < room && 4 * n + 4 <= size; ++n) std::memcpy(&out[n], in + 4 * n, 4);
        return {4 * n, n, 4 * n == size || n == room ? Stop::Done : Stop::Incomplete};
    }
};

TEST(TranscodingInput, AValueBeyondUnicodeFromAnyDecoderIsReplacedAndCounted) {
    CodePageCharacterModel model(1250);
    model.AllowCarriersIn(true);
    const size_t room = model.CarrierRoom();
    LossAccount losses;
    const uint32_t values[] = {'a', 0x110000, 0xDC00, 'b'};
    TranscodingInput input(std::make_unique<SliceInput>(std::string(reinterpret_cast<const char*>(values), 16), 3),
                           std::make_unique<LaxDecoder>(), model, &losses, false);
    EXPECT_EQ(ReadAll(input), "a??b");
    EXPECT_EQ(losses.Count(LossKind::InvalidInput), 2u);
    EXPECT_EQ(losses.First(LossKind::InvalidInput).column, 2u);
    EXPECT_EQ(model.CarrierRoom(), room);  // no free code taken
}

// UTF-8 is decoded by the layer's own table while it is well formed, straight from the raw
// bytes for a character met before, and by the general decoder from the first byte that is
// neither: the bytes and every loss with its place are what the general decoder alone gives,
// for sequences of each length, met once and again, with each malformed form next to them (the
// forms that would make a character met before among them: overlong, surrogate, cut off).
TEST(TranscodingInput, ReadsUtf8AsTheGeneralDecoderReadsIt) {
    // Characters of each length (those 1252 lacks take its free codes, then are replaced),
    // every kind of line end, a tab and an end mark; then malformed forms.
    const std::string known =
        "a\x7F\xC2\xA0\xDF\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\x80\x80\xF0\x90\x80\x80"
        "\xF4\x8F\xBF\xBF\xC3\xA9\xE2\x80\x93\r\n\r\r\n\n\t\x1A" "b";
    const std::string malformed =
        "\xC0\x80|\xC1\xBF|\xE0\x9F\x80|\xE0\x9F\xBF|\xED\xA0\x80|\xF0\x8F\x80\x80|\xF4\x90\x80\x80|"
        "\xE0\x83\xA9|\xF5\x80\x80\x80|\xFF|\x80|\xE2\x28\xA1|\xC3\xA9\xF0\x9F\x98x\xE2\x80\x93\xC3|\xE2\x80|\xC3\r\n"
        "\xE2\x80\r\xEF\x80" "b\xE2\x82";
    const std::string texts[] = {known + malformed, known + known + "\r" + malformed + known + malformed};
    for (const std::string& text : texts) {
        for (size_t slice : kSlices) {
            SCOPED_TRACE(slice);
            CodePageCharacterModel tableModel(1252), generalModel(1252);
            tableModel.AllowCarriersIn(true);
            generalModel.AllowCarriersIn(true);
            LossAccount tableLosses, generalLosses;
            TranscodingInput table(std::make_unique<SliceInput>(text, slice), tableModel.OpenDecoder("UTF-8"),
                                   tableModel, &tableLosses, true);
            TranscodingInput general(std::make_unique<SliceInput>(text, slice), generalModel.OpenDecoder("UTF-8"),
                                     generalModel, &generalLosses, false);
            EXPECT_EQ(ReadAll(table), ReadAll(general));
            for (LossKind kind : {LossKind::InvalidInput, LossKind::NotInDocumentPage}) {
                EXPECT_EQ(tableLosses.Count(kind), generalLosses.Count(kind));
                EXPECT_EQ(tableLosses.First(kind).line, generalLosses.First(kind).line);
                EXPECT_EQ(tableLosses.First(kind).column, generalLosses.First(kind).column);
            }
            EXPECT_EQ(table.place().line, general.place().line);
            EXPECT_EQ(table.place().column, general.place().column);
            EXPECT_EQ(table.place().offset, static_cast<int64_t>(text.size()));
            EXPECT_EQ(table.firstEndMark(), static_cast<int64_t>(known.size() - 2));
            EXPECT_EQ(tableLosses.First(LossKind::InvalidInput).offset,
                      static_cast<int64_t>(text.find(malformed)));
            EXPECT_GT(tableLosses.Count(LossKind::InvalidInput), 8u);
        }
    }
}

// The places that a loss after a long run of characters met before is noted with: its line,
// its column in characters and its byte offset, in every slice and past the layer's blocks.
TEST(TranscodingInput, PlacesMoveOnOverCharactersMetBefore) {
    std::string text, expected;
    for (int i = 0; i < 3000; ++i) {
        text += i % 7 == 0 ? "d\xC3\xA9j\xC3\xA0 \xE2\x80\x94\r\n" : "ab\xC3\xA9\n";
        expected += i % 7 == 0 ? "d\xE9j\xE0 \x97\r\n" : "ab\xE9\n";
    }
    text += "dab\xC3\xA9\xE2\x80\x94j\xFF";
    expected += "dab\xE9\x97j?";
    for (size_t slice : {size_t{1}, size_t{3}, size_t{64}, size_t{65536}}) {
        SCOPED_TRACE(slice);
        CodePageCharacterModel model(1252);
        const Decoded d = Decode(model, "UTF-8", text, slice);
        EXPECT_EQ(d.bytes, expected);
        ASSERT_EQ(d.losses.Count(LossKind::InvalidInput), 1u);
        const TextPlace& p = d.losses.First(LossKind::InvalidInput);
        EXPECT_EQ(p.line, 3001u);
        EXPECT_EQ(p.column, 7u);
        EXPECT_EQ(p.offset, static_cast<int64_t>(text.size() - 1));
    }
}

// Stray bytes of mostly UTF-8 between characters met before are carried as themselves, each
// counted, the first with its offset.
TEST(TranscodingInput, StrayBytesAmongCharactersMetBeforeAreCarried) {
    for (size_t slice : kSlices) {
        SCOPED_TRACE(slice);
        CodePageCharacterModel model(932);  // free codes to carry with on every platform
        model.AllowCarriersIn(true);
        LossAccount losses;
        TranscodingInput input(
            std::make_unique<SliceInput>("a\xE3\x81\x82 \x81 a\xE3\x81\x82 \x81\xFF\x81", slice),
            model.OpenDecoder("UTF-8"), model, &losses, true);
        input.KeepStrayBytes(true);
        const std::string bytes = ReadAll(input);
        ASSERT_EQ(bytes.size(), 17u);
        const std::string s81 = bytes.substr(4, 2), sFF = bytes.substr(13, 2);
        EXPECT_EQ(bytes, "a\x82\xA0 " + s81 + " a\x82\xA0 " + s81 + sFF + s81);
        EXPECT_EQ(model.DocumentUnicode(static_cast<uint16_t>(static_cast<uint8_t>(s81[0]) << 8 |
                                                              static_cast<uint8_t>(s81[1]))),
                  kStrayByteBase + 0x81);
        EXPECT_EQ(losses.Count(LossKind::StrayByte), 4u);
        EXPECT_EQ(losses.First(LossKind::StrayByte).offset, 5);
        EXPECT_EQ(losses.First(LossKind::StrayByte).column, 4u);
        EXPECT_EQ(losses.Count(LossKind::InvalidInput), 0u);
    }
}

TEST(TranscodingInput, TellsTheOffsetOfTheFirstEndMark) {
    CodePageCharacterModel model(1252);
    TranscodingInput input(std::make_unique<SliceInput>("\xC3\xA9\x1A" "b\x1A", 1), model.OpenDecoder("UTF-8"),
                           model, nullptr, true);
    EXPECT_EQ(ReadAll(input), "\xE9\x1A" "b\x1A");
    EXPECT_EQ(input.firstEndMark(), 2);
}

// What a reader of the layer sees: the bytes, and at each byte where anything the layer tells
// changed (its place, end mark, NUL, source bytes, the losses noted), all of it; the status
// and error of the read that ended it.
struct Seen {
    std::string bytes;
    std::string told;
    std::vector<uint16_t> values;
    uint16_t status = 0;
    std::string error;
};

// Reads up to upTo bytes, or up to the first end mark when atMark; with a model, maps each
// byte in as the import does (its losses noted at the layer's place).
Seen ReadAndWatch(TranscodingInput& input, const LossAccount& losses, size_t upTo, bool atMark = false,
                  const CodePageCharacterModel* model = nullptr) {
    Seen seen;
    std::vector<uint64_t> last, now;
    uint8_t b = 0;
    while (seen.bytes.size() < upTo && (seen.status = input.ReadByte(&b)) == 0) {
        seen.bytes.push_back(static_cast<char>(b));
        if (model != nullptr) seen.values.push_back(model->MapIn(1252, b));
        const TextPlace place = input.place();
        now = {place.line, place.column, static_cast<uint64_t>(place.offset),
               static_cast<uint64_t>(input.firstEndMark()), static_cast<uint64_t>(input.firstNul()),
               input.SourceBytesRead()};
        for (size_t k = 0; k < kLossKinds; ++k) {
            const LossKind kind = static_cast<LossKind>(k);
            const TextPlace& first = losses.First(kind);
            now.insert(now.end(), {losses.Count(kind), first.line, first.column, static_cast<uint64_t>(first.offset),
                                   losses.FirstCharacter(kind)});
        }
        if (now != last) {
            seen.told += "at " + std::to_string(seen.bytes.size()) + ":";
            for (uint64_t v : now) seen.told += " " + std::to_string(v);
            seen.told += "\n";
            last.swap(now);
        }
        if (atMark && b == 0x1A) break;
    }
    if (seen.status != 0) seen.error = input.error();
    return seen;
}

// Decoded ahead on a thread of its own, the layer gives and tells at every byte read what it
// gives and tells decoding block by block as it is read: over characters met before and new,
// characters the page lacks (beyond its free codes), malformed bytes, stray bytes kept, line
// ends, an end mark and a NUL, in slices of the source that cut characters. A reader that
// stops early (as the import does at an end mark) sees nothing of what the thread decoded
// beyond the blocks it took, once the thread is stopped: not the losses further on.
TEST(TranscodingInput, DecodingAheadTellsWhatDecodingInTurnTells) {
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; text.size() < 180000; ++i) {
        text += "Caf\xC3\xA9 \xE2\x80\x9Cquot\xE2\x80\x9D line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
        if (i % 500 == 7) text += "\xC4\x81\xC4\x8D\xC5\x91 \xFF \xE2\x82 x\x80\r";
        if (i % 997 == 5) text += "\xF0\x9F\x98\x80\xD0\x96";
    }
    text += std::string("\x1A\0", 2);
    for (int i = 0; text.size() < 400000; ++i) text += "tail \xC3\xA9\xE2\x80\x94 " + std::to_string(i) + "\n";
    text += "\xC8\xB7 \xC0\xAF\n";  // further losses, beyond a reader that stops at the mark
    for (size_t slice : {size_t{7}, size_t{65536}}) {
        for (bool strays : {false, true}) {
            for (bool atMark : {true, false}) {
                SCOPED_TRACE(std::to_string(slice) + (strays ? ", strays kept" : "") +
                             (atMark ? ", stopped at the end mark" : ", whole"));
                Seen seen[2];
                uint64_t bytesRead[2] = {};
                LossAccount losses[2];
                for (int ahead = 0; ahead < 2; ++ahead) {
                    CodePageCharacterModel model(1252);
                    model.AllowCarriersIn(true);
                    TranscodingInput input(std::make_unique<SliceInput>(text, slice, SliceOptions{.sized = true}), model.OpenDecoder("UTF-8"), model,
                                           &losses[ahead], true);
                    input.KeepStrayBytes(strays);
                    input.DecodeAhead(ahead == 1);
                    model.SetLossAccount(&losses[ahead], [&input] { return input.place(); }, nullptr);
                    seen[ahead] = ReadAndWatch(input, losses[ahead], std::string::npos, atMark, &model);
                    // Time for the thread to decode the rest, so that anything of it told would show.
                    if (ahead == 1 && atMark) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    input.StopAhead();
                    bytesRead[ahead] = input.SourceBytesRead();
                }
                for (size_t k = 0; k < kLossKinds; ++k)
                    EXPECT_EQ(losses[1].Count(static_cast<LossKind>(k)), losses[0].Count(static_cast<LossKind>(k)));
                EXPECT_EQ(seen[1].bytes, seen[0].bytes);
                EXPECT_EQ(seen[1].values, seen[0].values);
                EXPECT_EQ(seen[1].told, seen[0].told);
                EXPECT_EQ(seen[1].status, seen[0].status);
                EXPECT_EQ(bytesRead[1], bytesRead[0]);
                // The cases are there: losses before the mark, and beyond it.
                EXPECT_GT(losses[0].Count(LossKind::InvalidInput), 0u);
                EXPECT_EQ(seen[0].bytes.back() == '\x1A', atMark);
            }
        }
    }
}

// A read error reaches the reader decoding ahead where it reaches it decoding in turn: after
// the same bytes, with the same error; one beyond where the reader stops is never told.
TEST(TranscodingInput, DecodingAheadMeetsAReadErrorWhereTheReaderMeetsIt) {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += "ligne \xC3\xA9 " + std::to_string(i) + "\n";
    for (size_t upTo : {size_t{20000}, std::string::npos}) {
        Seen seen[2];
        for (int ahead = 0; ahead < 2; ++ahead) {
            CodePageCharacterModel model(1252);
            LossAccount losses;
            TranscodingInput input(std::make_unique<SliceInput>(text, 65536, SliceOptions{.sized = true, .failAt = 200003}), model.OpenDecoder("UTF-8"),
                                   model, &losses, true);
            input.DecodeAhead(ahead == 1);
            seen[ahead] = ReadAndWatch(input, losses, upTo);
        }
        EXPECT_EQ(seen[1].bytes, seen[0].bytes);
        EXPECT_EQ(seen[1].told, seen[0].told);
        EXPECT_EQ(seen[1].status, seen[0].status);
        EXPECT_EQ(seen[1].error, seen[0].error);
        if (upTo == std::string::npos) {
            EXPECT_EQ(seen[0].status, kStatusReadError);
            EXPECT_EQ(seen[0].error, "text.txt: broken");
        } else {
            EXPECT_EQ(seen[0].status, 0);
        }
    }
}

// The output side, into memory; Emit blocks are cut by writing through WriteBlock in pieces.
std::string Encode(const CodePageCharacterModel& model, const std::string& encoding, const std::string& bytes,
                   size_t piece, LossAccount* losses, bool mark = false) {
    auto memory = std::make_unique<MemoryOutput>();
    MemoryOutput* target = memory.get();
    std::string result;
    {
        TranscodingOutput output(std::move(memory), model.OpenEncoder(encoding), model, losses, mark);
        output.EncodesUtf8(encoding == "UTF-8");
        for (size_t at = 0; at < bytes.size(); at += piece) {
            output.WriteBlock(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(piece, bytes.size() - at));
            output.Flush();
        }
        EXPECT_EQ(output.Finish(), 0);
        result = target->bytes();
    }
    return result;
}

TEST(TranscodingOutput, EncodesTheDocumentPageInEveryPiece) {
    const struct {
        const char* name;
        uint16_t page;
        const char* encoding;
        std::string bytes;
        std::string expected;
    } kCases[] = {
        {"1252 to UTF-8", 1252, "UTF-8", "caf\xE9 \x93q\x94\r\n", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D\r\n"},
        {"932 to UTF-8", 932, "UTF-8", "\x82\xA0\x8A\xBF x", "\xE3\x81\x82\xE6\xBC\xA2 x"},
        {"936 to UTF-16LE", 936, "UTF-16LE", "\xC4\xE3\n", std::string("\x60\x4F\x0A\x00", 4)},
#ifndef _WIN32  // a stateful encoding: iconv has it, the Windows layer converts none
        {"932 to ISO-2022-JP ends in ASCII", 932, "ISO-2022-JP", "\x82\xA0", "\x1B$B$\"\x1B(B"},
#endif
    };
    for (const auto& c : kCases) {
        for (size_t piece : {1, 2, 3, 4096}) {
            SCOPED_TRACE(std::string(c.name) + ", piece " + std::to_string(piece));
            CodePageCharacterModel model(c.page);
            LossAccount losses;
            EXPECT_EQ(Encode(model, c.encoding, c.bytes, piece, &losses), c.expected);
            EXPECT_EQ(losses.Total(), 0u);
        }
    }
}

TEST(TranscodingOutput, WritesAMarkOnlyWhenAsked) {
    CodePageCharacterModel model(1252);
    LossAccount losses;
    EXPECT_EQ(Encode(model, "UTF-8", "a", 1, &losses, true), "\xEF\xBB\xBF" "a");
    EXPECT_EQ(Encode(model, "UTF-8", "a", 1, &losses, false), "a");
}

#ifndef _WIN32  // the carrier is a free code of iconv's 1250
// A character the target encoding lacks is written as "?" and noted at its line and column in
// the output; carried codes go back to the characters they carry.
TEST(TranscodingOutput, ReplacesWhatTheEncodingLacksAndDecodesCarriers) {
    CodePageCharacterModel model(1250);
    model.AllowCarriersOut(true);
    const uint16_t carrier = model.MapOut(1250, 0x0201);  // U+0101, which 1250 lacks
    ASSERT_EQ(carrier, 0x81);
    LossAccount losses;
    EXPECT_EQ(Encode(model, "UTF-8", "x\x81\n", 1, &losses), "x\xC4\x81\n");
    EXPECT_EQ(Encode(model, "ISO-8859-1", "ab\r\nc\x80\x81", 2, &losses), "ab\r\nc??");
    ASSERT_EQ(losses.Count(LossKind::NotInTargetPage), 2u);
    EXPECT_EQ(losses.First(LossKind::NotInTargetPage).line, 2u);
    EXPECT_EQ(losses.First(LossKind::NotInTargetPage).column, 2u);
    EXPECT_EQ(losses.FirstCharacter(LossKind::NotInTargetPage), 0x20ACu);
}


// A code with no character is noted at its own place, in order with the characters the
// encoding lacks: after line ends in the same piece, and past a CR LF cut between pieces.
TEST(TranscodingOutput, NotesACodeWithNoCharacterAtItsPlace) {
    CodePageCharacterModel model(1253);  // 0xAA is no character of 1253
    for (size_t piece : {2, 4096}) {
        SCOPED_TRACE(piece);
        LossAccount losses;
        EXPECT_EQ(Encode(model, "UTF-8", "a\r\nb\xAA", piece, &losses), "a\r\nb?");
        EXPECT_EQ(losses.First(LossKind::NotInTargetPage).line, 2u);
        EXPECT_EQ(losses.First(LossKind::NotInTargetPage).column, 2u);
        // The euro sign, which ISO-8859-1 lacks, comes first.
        LossAccount both;
        EXPECT_EQ(Encode(model, "ISO-8859-1", "x\x80\n\xAA", piece, &both), "x?\n?");
        EXPECT_EQ(both.Count(LossKind::NotInTargetPage), 2u);
        EXPECT_EQ(both.First(LossKind::NotInTargetPage).line, 1u);
        EXPECT_EQ(both.First(LossKind::NotInTargetPage).column, 2u);
        EXPECT_EQ(both.FirstCharacter(LossKind::NotInTargetPage), 0x20ACu);
    }
}
#endif

// UTF-8 that the layer writes itself is what the encoder writes, with every loss at the same
// place: every code of the page, carried characters, stray bytes written as themselves or not,
// codes with no character, every kind of line end, in pieces that cut two-byte codes and in
// more characters than the layer holds at once.
TEST(TranscodingOutput, WritesUtf8AsTheEncoderWritesIt) {
    for (uint16_t page : {uint16_t{1252}, uint16_t{932}}) {
        SCOPED_TRACE(page);
        CodePageCharacterModel model(page);
        model.AllowCarriersIn(true);
        model.AllowCarriersOut(true);
        // Codes for a character the page lacks and for two stray bytes, as the input gives them.
        LossAccount inLosses;
        TranscodingInput input(MemoryInput("\xC4\x81 \x81 \xFF\xE2\x80\x93"), model.OpenDecoder("UTF-8"), model,
                               &inLosses, true);
        input.KeepStrayBytes(true);
        const std::string carried = ReadAll(input);
        std::string codes;
        for (int b = 1; b < 0x100; ++b) {
            codes.push_back(static_cast<char>(b));
            if (model.IsDocumentLeadByte(static_cast<uint8_t>(b)))
                for (char trail : {'\x40', '\x7F', '\x80', '\xA0', '\xFC'}) codes += std::string(1, static_cast<char>(b)) + trail;
            if (b % 32 == 0) codes += b % 64 == 0 ? "\r\n" : "\r";
        }
        std::string bytes = "\rx\n\r\n\r\r\n\n" + carried;
        while (bytes.size() < 40000) bytes += codes + carried + "\n";
        for (bool strays : {true, false}) {
            for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}, size_t{100000}}) {
                SCOPED_TRACE(std::to_string(piece) + (strays ? ", strays written" : ""));
                LossAccount losses[2];
                std::string written[2];
                for (int own = 0; own < 2; ++own) {
                    auto memory = std::make_unique<MemoryOutput>();
                    MemoryOutput* target = memory.get();
                    TranscodingOutput output(std::move(memory), model.OpenEncoder("UTF-8"), model, &losses[own], false);
                    output.EncodesUtf8(own == 1);
                    output.WriteStrayBytes(strays);
                    for (size_t at = 0; at < bytes.size(); at += piece) {
                        output.WriteBlock(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                          std::min(piece, bytes.size() - at));
                        output.Flush();
                    }
                    EXPECT_EQ(output.Finish(), 0);
                    written[own] = target->bytes();
                }
                EXPECT_EQ(written[1], written[0]);
                if (!strays && page == 932) {  // stray bytes that 932 carries and UTF-8 cannot write
                    EXPECT_GT(losses[0].Count(LossKind::NotInTargetPage), 0u);
                }
                EXPECT_EQ(losses[1].Count(LossKind::NotInTargetPage), losses[0].Count(LossKind::NotInTargetPage));
                EXPECT_EQ(losses[1].First(LossKind::NotInTargetPage).line, losses[0].First(LossKind::NotInTargetPage).line);
                EXPECT_EQ(losses[1].First(LossKind::NotInTargetPage).column,
                          losses[0].First(LossKind::NotInTargetPage).column);
                EXPECT_EQ(losses[1].FirstCharacter(LossKind::NotInTargetPage),
                          losses[0].FirstCharacter(LossKind::NotInTargetPage));
            }
        }
    }
}

TEST(PrefixedInput, ReplaysTheFirstBlockAndGoesOn) {
    std::unique_ptr<InputStream> input = std::make_unique<SliceInput>("abcdefghij", 3);
    std::string_view block;
    bool whole = true;
    std::string error;
    ASSERT_TRUE(ReadFirstBlock(&input, 4, &block, &whole, &error));
    EXPECT_EQ(block, "abcd");
    EXPECT_FALSE(whole);
    EXPECT_EQ(ReadAll(*input), "abcdefghij");
    std::unique_ptr<InputStream> small = std::make_unique<SliceInput>("ab", 1);
    ASSERT_TRUE(ReadFirstBlock(&small, 4, &block, &whole, &error));
    EXPECT_TRUE(whole);
    EXPECT_EQ(CountRest(*small), 2);
    // A block of many reads, in pieces that do not divide it.
    std::string text(300000, ' ');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
    std::unique_ptr<InputStream> large = std::make_unique<SliceInput>(text, 7001);
    ASSERT_TRUE(ReadFirstBlock(&large, 150001, &block, &whole, &error));
    EXPECT_FALSE(whole);
    EXPECT_EQ(block, std::string_view(text).substr(0, 150001));
    EXPECT_EQ(ReadAll(*large), text);
}

}  // namespace
}  // namespace cvt
