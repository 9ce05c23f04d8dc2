// The stream text form as a hand-written input: long runs split as an import sends them,
// subcodes kept, UTF-8 strings through the document page, escapes, and errors by line and column;
// and as the dump of the packets an import puts.
#include <gtest/gtest.h>

#include <cstring>

#include "host/code_page_character_model.h"
#include "host/stream_text.h"

namespace cvt {
namespace {

std::vector<Packet> Load(const std::string& text, const CodePageCharacterModel* model = nullptr) {
    std::vector<Packet> packets;
    std::string error;
    EXPECT_TRUE(LoadStream(text, &packets, &error, model)) << error << "\n" << text;
    return packets;
}

std::string LoadError(const std::string& text, const CodePageCharacterModel* model = nullptr) {
    std::vector<Packet> packets;
    std::string error;
    EXPECT_FALSE(LoadStream(text, &packets, &error, model)) << text;
    return error;
}

TEST(StreamTextRuns, ALongTextLineIsSplitIntoFullRuns) {
    for (size_t length : {2047u, 2049u, 2500u, 3 * 2048u + 5u}) {
        SCOPED_TRACE(length);
        const std::string line = "text/0x0F \"" + std::string(length, 'a') + "\" extra 07\n";
        const std::vector<Packet> packets = Load(line);
        ASSERT_EQ(packets.size(), (length + 2047) / 2048);
        size_t total = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            const Packet& p = packets[i];
            const bool last = i + 1 == packets.size();
            EXPECT_EQ(p.code, 0x00);
            EXPECT_EQ(p.subcode, 0x0F);
            EXPECT_EQ(p.count, last ? length - total : 2048u);
            EXPECT_LE(p.data.size(), kPacketDataBytes);
            EXPECT_EQ(p.data.size(), last ? 2u * p.count + 1 : 2u * p.count - 1);  // the last 0x00 trimmed
            for (uint16_t v : p.Values()) EXPECT_EQ(v, 'a');
            total += p.count;
        }
        EXPECT_EQ(total, length);
    }
}

TEST(StreamTextRuns, NothingBeyondThePacketBufferIsLoaded) {
    // Extra bytes that would not fit behind a full run, and function data past the buffer.
    EXPECT_EQ(LoadError("text \"" + std::string(2048, 'a') + "\" extra 01\n"),
              "line 1, column 2057: the extra bytes do not fit behind the run's values in a packet's 4096-byte buffer");
    std::string data = "0x50 data";
    for (int i = 0; i < 4097; ++i) data += " 01";
    EXPECT_EQ(LoadError(data), "line 1, column 12299: more data than a packet's 4096-byte buffer holds");
    // A text run named by its code counts only the values it lists.
    EXPECT_NE(LoadError("0x00 count=3000\n").find("bad text value \"count=3000\""), std::string::npos);
}

TEST(StreamTextRuns, DumpAndLoadKeepSubcodesAndExtraBytes) {
    Packet sub = Packet::Text("Hi");
    sub.subcode = 0x0F;
    Packet empty = Packet::Text(std::vector<uint16_t>{});
    empty.subcode = 0x80;
    Packet extra = Packet::Text(std::vector<uint16_t>{'x', 0});
    extra.subcode = 1;
    extra.data = {'x', 0, 0, 0, 0x09};
    const std::vector<Packet> stream = {sub, empty, extra, Packet::Function(0x0A, 0x05, {})};
    const std::string text = DumpStream(stream);
    EXPECT_EQ(text, "text/0x0F \"Hi\"\ntext/0x80\ntext/0x01 \"x\" 0x0000 extra 09\n0x0A/0x05\n");
    EXPECT_EQ(Load(text), stream);
    EXPECT_EQ(Load("0x0/0xF \"Hi\"\n"), std::vector<Packet>{sub});
}

// Random packets of every code and subcode, with counts and data up to a full buffer: the dump
// reads back as the same packets.
TEST(StreamTextRuns, EveryStreamThatFitsThePacketBufferRoundTrips) {
    uint32_t seed = 14;
    auto below = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<Packet> stream;
    for (int i = 0; i < 1000; ++i) {
        Packet p;
        p.code = below(3) == 0 ? 0 : static_cast<uint8_t>(below(256));
        p.subcode = below(2) == 0 ? 0 : static_cast<uint8_t>(below(256));
        const bool full = below(20) == 0;
        p.count = static_cast<uint16_t>(p.code == 0 ? (full ? 2048 - below(3) : below(40)) : (below(4) == 0 ? below(65536) : 0));
        const size_t size = full ? kPacketDataBytes - below(8) : below(2 * p.count + 8);
        for (size_t b = 0; b < size && b < kPacketDataBytes; ++b)
            p.data.push_back(static_cast<uint8_t>(below(4) == 0 ? below(256) : 0x20 + below(0x60)));
        if (p.code == 0 && 2u * p.count > kPacketDataBytes) p.count = kPacketDataBytes / 2;
        p.Trim();
        stream.push_back(std::move(p));
    }
    EXPECT_EQ(Load(DumpStream(stream)), stream);
}

// Puts each packet as an import does, in the host's buffer, through a DumpSink.
std::string DumpThroughSink(const std::vector<Packet>& packets) {
    Host host;
    MemoryOutput out;
    CvtPacket& buffer = host.packet();
    ResetPacket(&buffer);
    {
        DumpSink sink(&out);
        for (const Packet& p : packets) {
            buffer.code = p.code;
            buffer.subcode = p.subcode;
            buffer.count = p.count;
            if (!p.data.empty()) std::memcpy(buffer.data, p.data.data(), p.data.size());
            EXPECT_EQ(sink.Put(host.context()), 0);
            std::memset(buffer.data, 0, p.data.size());
        }
        EXPECT_EQ(sink.Finish(), 0);
    }
    return out.bytes();
}

// Strings copied 8 values at a time: a quote, a backslash or a value that is no character of
// set 0 at each place of a group and across groups, and runs that end inside a group.
TEST(StreamTextDump, StringsAroundEveryPlaceOfAGroupOfValues) {
    struct Case {
        std::vector<uint16_t> values;
        const char* line;
    };
    const std::vector<Case> cases = {
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "text \"abcdefgh\""},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', '"', 'i'}, "text \"abcdefg\\\"i\""},
        {{'"', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', '\\'},
         "text \"\\\"bcdefghijklmnop\\\\\""},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x0161, 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r'},
         "text \"abcdefghi\" 0x0161 \"klmnopqr\""},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x7F, 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 0x1F, ' '},
         "text \"abcdefg\" 0x007F \"ijklmnop\" 0x001F \" \""},
        {{0xFF04, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xFF08, 0x8041, 0}, "text hard-return \"bcdefghi\" tab 0x8041 0x0000"},
    };
    std::vector<Packet> packets;
    std::string expected;
    for (const Case& c : cases) {
        packets.push_back(Packet::Text(c.values));
        expected += std::string(c.line) + "\n";
    }
    EXPECT_EQ(DumpStream(packets), expected);
    EXPECT_EQ(DumpThroughSink(packets), expected);
}

// The sink writes what the dump of the stored packets writes, over many blocks of lines, for
// a packet whose count is past its buffer's values too.
TEST(StreamTextDump, TheSinkWritesTheStoredPacketsLines) {
    std::vector<Packet> packets;
    for (int i = 0; i < 3000; ++i) {
        packets.push_back(Packet::Text("field \"" + std::to_string(i) + "\" of a record"));
        packets.push_back(Packet::Function(0xDE, 0x31, {}));
        packets.push_back(Packet::Code(0x0A));
        packets.push_back(Packet::Function(0xC1, 0, {0xE0}));
    }
    packets.push_back(Packet::Text(std::vector<uint16_t>(2048, 'x')));
    Packet counted = Packet::Text(std::vector<uint16_t>(2048, 'x'));
    counted.count = 65535;  // values past the buffer, each 0x0000: a line longer than a block
    packets.push_back(counted);
    packets.push_back(Packet::Function(0xD7, 0x07, {1, 2, 3}));
    EXPECT_EQ(DumpThroughSink(packets), DumpStream(packets));
}

TEST(StreamTextStrings, EscapesAreSetZeroValues) {
    const std::vector<Packet> packets = Load(R"(text "a\tb\r\n\f\v\\\"\x7F\xe9" "")");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].Values(),
              (std::vector<uint16_t>{'a', 9, 'b', 13, 10, 12, 11, '\\', '"', 0x7F, 0xE9}));
}

TEST(StreamTextStrings, UnicodeCharactersGoThroughTheDocumentPage) {
    const CodePageCharacterModel latin(1252), japanese(932);
    // Fixed values are the same in every page; double-byte characters are the page's own.
    const std::string line = "text \"Grüße – €\"\n";
    ASSERT_EQ(Load(line, &latin).size(), 1u);
    std::vector<uint16_t> expected = {'G', 'r', latin.UnicodeToValue(0xFC), latin.UnicodeToValue(0xDF), 'e', ' ',
                                      latin.UnicodeToValue(0x2013), ' ', latin.UnicodeToValue(0x20AC)};
    EXPECT_EQ(Load(line, &latin)[0].Values(), expected);
    EXPECT_EQ(expected[8], 0x04AF);
    const std::vector<Packet> kana = Load("text \"日本\"", &japanese);
    ASSERT_EQ(kana.size(), 1u);
    for (uint16_t v : kana[0].Values()) {
        EXPECT_GE(v, 0x2400);
        EXPECT_LT(v, 0x8000);
    }
    // A character the document page lacks, and a string outside ASCII with no page at all.
    EXPECT_EQ(LoadError("text \"ab\" \"日\"\n", &latin),
              "line 1, column 12: the character U+65E5 has no value in the document page");
    EXPECT_EQ(LoadError("text \"é\"\n"),
              "line 1, column 7: the character U+00E9 needs a document page; write its value in hex");
}

TEST(StreamTextErrors, EachNamesLineAndColumn) {
    const CodePageCharacterModel latin(1252);
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"text \"é\\q\"", "line 1, column 8: unknown escape \"\\q\" (known: \\t \\r \\n \\f \\v \\\\ \\\" \\xHH)"},
        {"\n\ntext \"\\x4\"", "line 3, column 7: \\x needs two hexadecimal digits"},
        {"text \"\\xZZ\"", "line 1, column 7: \\x needs two hexadecimal digits"},
        {"text 0x41", "line 1, column 6: bad text value \"0x41\" (a value is 0x and four hex digits)"},
        {"text 0x000041", "line 1, column 6: bad text value \"0x000041\" (a value is 0x and four hex digits)"},
        {"text \"ä\" 0xG041", "line 1, column 10: bad text value \"0xG041\" (a value is 0x and four hex digits)"},
        {"text \"abc", "line 1, column 6: unterminated string"},
        {"text \"tab\there\"", "line 1, column 10: control character 0x09 in a string; write it as an escape"},
        {"text \"\xC3\"", "line 1, column 7: invalid UTF-8 in a string"},
        {"text \"\xED\xA0\x80\"", "line 1, column 7: invalid UTF-8 in a string"},
        {"text \"\xC0\xAF\"", "line 1, column 7: invalid UTF-8 in a string"},
        {"\"abc\"", "line 1, column 1: a line begins with the packet's name, not a string"},
        {"text/0xZZ", "line 1, column 6: bad subcode \"0xZZ\""},
        {"margins data 1", "line 1, column 14: bad data byte \"1\""},
        {"margins 12", "line 1, column 9: expected data or count=N, found \"12\""},
        {"0x83 count=70000", "line 1, column 6: bad count \"count=70000\""},
        {"\x1B[2Jx", "line 1, column 1: unknown packet \"\\x1B[2Jx\""},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadError(c.text, &latin), c.error) << c.text;
}

TEST(StreamTextErrors, AByteOrderMarkIsSkipped) {
    EXPECT_EQ(Load("\xEF\xBB\xBF# a file saved with a byte order mark\nhard-page\n"),
              std::vector<Packet>{Packet::Code(0x0C)});
    EXPECT_EQ(Load("\xEF\xBB\xBFhard-page"), std::vector<Packet>{Packet::Code(0x0C)});
    EXPECT_EQ(LoadError("\xEF\xBB\xBF bogus"), "line 1, column 3: unknown packet \"bogus\"");
}

TEST(StreamTextErrors, OneLineParsesAloneAndAppends) {
    std::vector<Packet> packets = {Packet::Code(0x0A)};
    std::string error;
    ASSERT_TRUE(LoadStreamLine("  # nothing", &packets, &error));
    ASSERT_TRUE(LoadStreamLine("text \"a\" tab", &packets, &error));
    EXPECT_EQ(packets, (std::vector<Packet>{Packet::Code(0x0A), Packet::Text(std::vector<uint16_t>{'a', 0xFF08})}));
    EXPECT_FALSE(LoadStreamLine("text \"a\" bogus", &packets, &error));
    EXPECT_EQ(error, "column 10: bad text value \"bogus\" (a value is 0x and four hex digits)");
    EXPECT_EQ(packets.size(), 2u);
}

}  // namespace
}  // namespace cvt
