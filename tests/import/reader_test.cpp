// The plain-text import through the exported entry points: initial packet, line ends, tabs and
// columns, the soft-return zone, text runs and their clearing, the end mark, control and high
// bytes, double-byte code pages, and failing sends.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "plaincnv/state_blocks.h"
#include "common/stream_codes.h"
#include "tests/import/import_harness.h"

namespace cvt::testing::import {
namespace {

using namespace std::string_literals;

constexpr uint16_t kEnd = kStatusEndOfInput;
const std::string kJust = "D0/06";  // the initial justification packet, data byte 0 = 0

struct ImportCase {
    const char* name;
    std::string input;
    std::string expected;
};

std::string Import(TestHost& th, uint16_t format, const std::string& input, RunStatus* status = nullptr) {
    th.SetInput(input);
    const RunStatus s = th.Import(Plaincnv(), format);
    if (status != nullptr) *status = s;
    return Render(th.packets());
}

TEST(PlainImport, EmptyInputSendsOnlyTheInitialPacketWhereTheFormatHasOne) {
    {
        TestHost th;
        RunStatus s;
        EXPECT_EQ(Import(th, 160, "", &s), kJust);
        EXPECT_EQ(s.process, kEnd);
        EXPECT_EQ(s.close, 0);
        EXPECT_EQ(th.host.Calls(Service::ReadByte), 1u);
    }
    {
        TestHost th;
        RunStatus s;
        EXPECT_EQ(Import(th, 163, "", &s), "");
        EXPECT_EQ(s.process, kEnd);
    }
    {
        TestHost th;
        th.host.fromDir().options = kOptionRawInput;
        EXPECT_EQ(Import(th, 160, ""), "");
    }
    for (uint16_t format : {161, 166, 656, 660, 706, 707, 999}) {
        TestHost th;
        EXPECT_EQ(Import(th, format, ""), kJust) << format;
    }
}

TEST(PlainImport, LineEnds) {
    const ImportCase cases[] = {
        {"CR LF", "AB\r\nC", "\"AB<FF04>C\""},
        {"CR alone", "A\rB", "\"A<FF04>B\""},
        {"LF alone", "A\nB", "\"A<FF04>B\""},
        {"VT", "A\vB", "\"A<FF04>B\""},
        {"LF CR is two", "A\n\rB", "\"A<FF04><FF04>B\""},
        {"CR CR LF is two", "A\r\r\nB", "\"A<FF04><FF04>B\""},
        {"CR at the end", "A\r", "\"A<FF04>\""},
        {"CR LF at the end", "A\r\n", "\"A<FF04>\""},
        {"form feed", "A\fB", "\"A<FF06>B\""},
        {"tab", "A\tB", "\"A<FF08>B\""},
        {"NUL vanishes", "A\0\0B"s, "\"AB\""},
    };
    for (const ImportCase& c : cases) {
        TestHost th;
        RunStatus s;
        EXPECT_EQ(Import(th, 160, c.input, &s), kJust + " " + c.expected) << c.name;
        EXPECT_EQ(s.process, kEnd) << c.name;
    }
}

// The CR look-ahead steps back over a byte that is not LF; at the end of the input it has read
// nothing, so it steps back over nothing and Process ends right after the CR.
TEST(PlainImport, CrLookAheadStepsBackOnlyOverARealByte) {
    {
        TestHost th;
        Import(th, 160, "A\rB");
        EXPECT_EQ(th.host.Calls(Service::UnreadByte), 1u);
        EXPECT_EQ(th.host.Calls(Service::ReadByte), 5u);  // A, CR, B (look-ahead), B again, end
    }
    {
        TestHost th;
        Import(th, 160, "A\r\nB");
        EXPECT_EQ(th.host.Calls(Service::UnreadByte), 0u);
    }
    {
        TestHost th;
        RunStatus s;
        EXPECT_EQ(Import(th, 160, "A\r", &s), kJust + " \"A<FF04>\"");
        EXPECT_EQ(s.process, kEnd);
        EXPECT_EQ(th.host.Calls(Service::UnreadByte), 0u);
        EXPECT_EQ(th.host.Calls(Service::ReadByte), 3u);  // A, CR, the look-ahead's end
    }
}

// A step back that fails is kept as the status: Process ends after the CR with it.
TEST(PlainImport, FailedStepBackAfterCrEndsProcessWithItsStatus) {
    TestHost th;
    th.host.FailCall(Service::UnreadByte, 1, 0x7001);
    RunStatus s;
    EXPECT_EQ(Import(th, 160, "A\rBC", &s), kJust + " \"A<FF04>\"");
    EXPECT_EQ(s.process, 0x7001);
    EXPECT_EQ(s.close, 0);
}

// A stop kept by the CR look-ahead survives the full run that the line end sends.
TEST(PlainImport, CrLookAheadStatusSurvivesTheRunSentByItsLineEnd) {
    TestHost th;
    th.host.FailCall(Service::UnreadByte, 1, 0x7002);
    const std::string input = std::string(2040, 'x') + "\rZ";
    th.SetInput(input);
    const StepRun run = RunSteps(th, 160);
    EXPECT_EQ(run.status.process, 0x7002);
    ASSERT_EQ(run.afterProcess.size(), 2u);
    EXPECT_EQ(run.afterProcess[1].count, 2040);
    ASSERT_EQ(th.packets().size(), 3u);
    EXPECT_EQ(Render({th.packets()[2]}), "\"<FF04>\"");
}

// Tabs count 5 columns, page breaks and line ends reset the column, NUL and nothing else adds
// none; the soft-return zone is the last 10 columns of the line width.
TEST(PlainImport, SoftReturnZone) {
    struct ZoneCase {
        const char* name;
        uint16_t lineWidth;
        std::string line;  // bytes before the line end
        bool soft;
    };
    const ZoneCase cases[] = {
        {"50 columns at threshold 50", 7200, std::string(50, 'x'), true},
        {"49 columns at threshold 50", 7200, std::string(49, 'x'), false},
        {"tabs count 5", 7200, std::string(9, '\t') + "xxxxx", true},
        {"tabs count 5, one short", 7200, std::string(9, '\t') + "xxxx", false},
        {"NUL adds no column", 7200, std::string(49, 'x') + std::string(3, '\0'), false},
        {"form feed resets", 7200, std::string(60, 'x') + "\f", false},
        {"partial column of width", 7319, std::string(50, 'x'), true},
        {"partial column of width, one short", 7319, std::string(49, 'x'), false},
        {"11 columns: threshold 1", 1320, "x", true},
        {"11 columns: threshold 1, column 0", 1320, "", false},
        {"10 columns: threshold 0", 1200, "", true},
        {"below 10 columns: negative threshold", 1199, "", true},
        {"width 0", 0, "", true},
        {"unsigned width: threshold 536", 65535, std::string(536, 'x'), true},
        {"unsigned width: 535 columns", 65535, std::string(535, 'x'), false},
        {"column wraps to 0", 7200, std::string(65536, 'x'), false},
        {"column 65535", 7200, std::string(65535, 'x'), true},
    };
    for (const ZoneCase& c : cases) {
        for (const char* end : {"\n", "\r\n", "\r", "\v"}) {
            TestHost th;
            th.host.fromDir().lineWidth = c.lineWidth;
            th.SetInput(c.line + end);
            th.Import(Plaincnv(), 166);
            const std::vector<uint16_t> last = th.packets().back().Values();
            ASSERT_FALSE(last.empty());
            EXPECT_EQ(last.back(), c.soft ? 0xFF07 : 0xFF04) << c.name << " / " << Escaped(end);
        }
    }
}

TEST(PlainImport, SecondLineEndInARowIsHardAndOtherFormatsHaveNoZone) {
    {
        TestHost th;
        th.host.fromDir().lineWidth = 7200;
        EXPECT_EQ(Import(th, 166, std::string(50, 'x') + "\n\n"),
                  kJust + " \"" + std::string(50, 'x') + "<FF07><FF04>\"");
    }
    for (uint16_t format : {160, 161, 656, 660, 706, 707}) {
        TestHost th;
        th.host.fromDir().lineWidth = 0;
        EXPECT_EQ(Import(th, format, "\n"), kJust + " \"<FF04>\"") << format;
    }
}

// Runs hold at most 2040 values; the 2041st value sends the full run as it arrives, and what is
// pending when Process ends goes out at Close.
TEST(PlainImport, RunsOf2040Values) {
    {
        TestHost th;
        th.SetInput(std::string(2040, 'a'));
        const StepRun run = RunSteps(th, 160);
        EXPECT_EQ(run.afterProcess.size(), 1u);
        ASSERT_EQ(th.packets().size(), 2u);
        EXPECT_EQ(th.packets()[1].count, 2040);
    }
    {
        TestHost th;
        th.SetInput(std::string(2040, 'a') + "b");
        const StepRun run = RunSteps(th, 160);
        ASSERT_EQ(run.afterProcess.size(), 2u);
        EXPECT_EQ(run.afterProcess[1].count, 2040);
        EXPECT_EQ(run.afterProcess[1].Values(), std::vector<uint16_t>(2040, 'a'));
        ASSERT_EQ(th.packets().size(), 3u);
        EXPECT_EQ(Render({th.packets()[2]}), "\"b\"");
    }
    {
        // Line ends and tabs are values of the run like any character.
        TestHost th;
        th.SetInput(std::string(2039, 'a') + "\r\n\tb");
        th.Import(Plaincnv(), 160);
        ASSERT_EQ(th.packets().size(), 3u);
        EXPECT_EQ(th.packets()[1].Values().back(), 0xFF04);
        EXPECT_EQ(Render({th.packets()[2]}), "\"<FF08>b\"");
    }
}

// After a send the start of the data buffer is cleared: nothing after the first send of the
// conversion, 2 x count bytes after a text run, 16 bytes after any other packet.
TEST(PlainImport, ClearSizeAfterEachSend) {
    {
        TestHost th;
        RecordClears(th);
        th.SetInput(std::string(2041, 'a'));
        th.Import(Plaincnv(), 160);
        EXPECT_EQ(ClearCalls(), (std::vector<ClearCall>{{0, 0}, {0, 4080}, {0, 2}}));
    }
    {
        TestHost th;
        RecordClears(th);
        th.SetInput(",abc,");
        th.Import(Plaincnv(), 163);
        // field end (first send: 0), hard return (16), run of 3 (6), field end, hard return
        EXPECT_EQ(ClearCalls(), (std::vector<ClearCall>{{0, 0}, {0, 16}, {0, 6}, {0, 16}, {0, 16}}));
        for (const Packet& p : th.packets()) {
            if (p.code != 0) {
                EXPECT_TRUE(p.data.empty()) << Render({p});
            }
        }
    }
    {
        // The first send clears nothing: bytes a host left in the buffer reach the next packet.
        TestHost th;
        RecordClears(th);
        th.SetInput(",");
        th.host.fromDir().formatId = 163;
        th.host.data()[3] = 0x55;
        th.host.data()[20] = 0x66;
        CvtContext* ctx = th.host.context();
        ASSERT_EQ(Plaincnv().InitFr(ctx), 0);
        th.host.fromDir().Process(ctx);
        th.host.fromDir().Close(ctx);
        ASSERT_EQ(th.packets().size(), 2u);
        EXPECT_EQ(th.packets()[1].data.size(), 21u);  // 0x0A still sees both
        EXPECT_EQ(th.host.data()[3], 0);              // cleared by the second send's 16 bytes
        EXPECT_EQ(th.host.data()[20], 0x66);
    }
}

TEST(PlainImport, EndMark) {
    {
        TestHost th;
        RunStatus s;
        EXPECT_EQ(Import(th, 160, "A\x1a" "B", &s), kJust + " \"A\"");
        EXPECT_EQ(s.process, stream::kStatusEndMark);
        EXPECT_EQ(th.host.Calls(Service::ReadByte), 2u);  // nothing after the mark is read
    }
    {
        TestHost th;
        RunStatus s;
        Import(th, 160, "AB\x1a", &s);
        EXPECT_EQ(s.process, stream::kStatusEndMark);
    }
    {
        TestHost th;
        RunStatus s;
        Import(th, 163, "a,\x1a,b", &s);
        EXPECT_EQ(Render(th.packets()), "\"a\" DE/31 0A");
        EXPECT_EQ(s.process, stream::kStatusEndMark);
    }
    {
        // With the raw-input option the mark is a character, mapped as a single byte.
        TestHost th;
        RecordingModel model;
        th.host.SetCharacterModel(&model);
        th.host.fromDir().options = kOptionRawInput;
        RunStatus s;
        EXPECT_EQ(Import(th, 160, "A\x1a" "B", &s), "\"A<301A>B\"");
        EXPECT_EQ(s.process, kEnd);
        EXPECT_EQ(model.codes, (std::vector<uint16_t>{0x1A}));
    }
}

std::string AllPrintable() {
    std::string s;
    for (int b = 0x20; b <= 0x7E; ++b) s += static_cast<char>(b);
    return s;
}

// Bytes 0x20-0x7E are their own values in every code page; the other control bytes and 0x7F
// go to MapCharIn as single bytes.
TEST(PlainImport, PrintableBytesAreNeverMappedAndOtherControlsAre) {
    for (uint16_t codePage : {0, 437, 932, 934, 936, 938, 949, 950}) {
        TestHost th;
        RecordingModel model;
        th.host.SetCharacterModel(&model);
        th.host.fromDir().codePage = codePage;
        th.SetInput(AllPrintable());
        th.Import(Plaincnv(), 160);
        EXPECT_TRUE(model.codes.empty()) << codePage;
        std::vector<uint16_t> expected;
        for (int b = 0x20; b <= 0x7E; ++b) expected.push_back(static_cast<uint16_t>(b));
        EXPECT_EQ(th.packets().back().Values(), expected) << codePage;
    }
    TestHost th;
    RecordingModel model;
    th.host.SetCharacterModel(&model);
    th.host.fromDir().codePage = 936;
    std::string input;
    std::vector<uint16_t> codes;
    for (int b = 0x01; b < 0x20; ++b) {
        if (b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || b == 0x1A) continue;
        input += static_cast<char>(b);
        codes.push_back(static_cast<uint16_t>(b));
    }
    input += '\x7f';
    codes.push_back(0x7F);
    th.SetInput(input);
    th.Import(Plaincnv(), 160);
    EXPECT_EQ(model.codes, codes);
    EXPECT_EQ(th.packets().back().count, codes.size());
}

bool IsLead(uint16_t codePage, int b) {
    switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 934: return b >= 0xA1 && b <= 0xFE;
    case 936: return b >= 0x80;
    case 938:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
    }
}

// Every byte of 0x80 and above, followed by 'A': a lead byte takes 'A' as its trail byte (one
// value, one column); any other byte is mapped alone and 'A' stays a character.
TEST(PlainImport, LeadByteRangesOfEachCodePage) {
    for (uint16_t codePage : {932, 934, 936, 938, 949, 950, 0, 1252, 933}) {
        TestHost th;
        RecordingModel model;
        th.host.SetCharacterModel(&model);
        th.host.fromDir().codePage = codePage;
        std::string input;
        std::vector<uint16_t> codes, values;
        for (int b = 0x80; b <= 0xFF; ++b) {
            input += static_cast<char>(b);
            input += 'A';
            if (IsLead(codePage, b)) {
                codes.push_back(static_cast<uint16_t>(b * 256 + 'A'));
                values.push_back(codes.back());
            } else {
                codes.push_back(static_cast<uint16_t>(b));
                values.push_back(static_cast<uint16_t>(0x3000 + b));
                values.push_back('A');
            }
        }
        th.SetInput(input);
        th.Import(Plaincnv(), 160);
        EXPECT_EQ(model.codes, codes) << codePage;
        EXPECT_EQ(th.packets().back().Values(), values) << codePage;
    }
}

// The trail byte bypasses the control handling and the delimited filter; a lead byte that is
// the last byte of the input is mapped alone.
TEST(PlainImport, TrailBytes) {
    const struct {
        const char* name;
        uint16_t format;
        std::string input;
        std::string expected;
        std::vector<uint16_t> codes;
    } cases[] = {
        {"LF as trail", 160, "\x81\nA", "D0/06 \"<810A>A\"", {0x810A}},
        {"CR as trail", 160, "\x81\r\nA", "D0/06 \"<810D><FF04>A\"", {0x810D}},
        {"NUL as trail", 160, "\x81\0"s, "D0/06 \"<8100>\"", {0x8100}},
        {"end mark as trail", 160, "\x81\x1a" "A", "D0/06 \"<811A>A\"", {0x811A}},
        {"delimiter as trail", 163, "\x81,a", "\"<812C>a\"", {0x812C}},
        {"quote as trail", 163, "\x81\",a", "\"<8122>\" DE/31 0A \"a\"", {0x8122}},
        {"lead byte last", 160, "A\x81", "D0/06 \"A<3081>\"", {0x81}},
        {"two lead bytes, the second last", 160, "\x81\x82\x83", "D0/06 \"<8182><3083>\"", {0x8182, 0x83}},
    };
    for (const auto& c : cases) {
        TestHost th;
        RecordingModel model;
        th.host.SetCharacterModel(&model);
        th.host.fromDir().codePage = 932;
        RunStatus s;
        EXPECT_EQ(Import(th, c.format, c.input, &s), c.expected) << c.name;
        EXPECT_EQ(model.codes, c.codes) << c.name;
        EXPECT_EQ(s.process, kEnd) << c.name;
        if (c.format != 163) {
            EXPECT_EQ(th.host.Calls(Service::UnreadByte), 0u) << c.name;
        }
    }
}

TEST(PlainImport, FailingPutPacket) {
    {
        // The initial packet refused: nothing is read.
        TestHost th;
        th.host.FailCall(Service::PutPacket, 1, 0x7003);
        RunStatus s;
        Import(th, 160, "abc", &s);
        EXPECT_EQ(s.process, 0x7003);
        EXPECT_EQ(th.host.Calls(Service::ReadByte), 0u);
        EXPECT_EQ(s.close, 0);
        EXPECT_TRUE(th.packets().empty());  // the refused packet is not the host's, nothing was read
    }
    {
        // A full run refused: the byte that caused the send is still added, then reading stops;
        // the data is cleared and count reset as after a successful send.
        TestHost th;
        RecordClears(th);
        th.host.FailCall(Service::PutPacket, 2, 0x7004);
        th.SetInput(std::string(2040, 'a') + "bcd");
        const StepRun run = RunSteps(th, 160);
        EXPECT_EQ(run.status.process, 0x7004);
        EXPECT_EQ(run.readsInProcess, 2041u);
        EXPECT_EQ(Render(th.packets()), kJust + " \"b\"");
        EXPECT_EQ(ClearCalls(), (std::vector<ClearCall>{{0, 0}, {0, 4080}, {0, 2}}));
        EXPECT_EQ(run.status.close, 0);
        EXPECT_EQ(th.host.LiveBlocks(), 0u);
    }
    {
        // The last run refused at Close: Close still releases the state and returns its status.
        TestHost th;
        th.host.FailCall(Service::PutPacket, 2, 0x7005);
        RunStatus s;
        Import(th, 160, "abc", &s);
        EXPECT_EQ(s.process, kEnd);
        EXPECT_EQ(s.close, 0);
        EXPECT_EQ(th.host.LiveBlocks(), 0u);
    }
}

TEST(PlainImport, AllocationFailureAndRelease) {
    {
        TestHost th;
        th.host.FailCall(Service::AllocState, 1, 0x7006);
        th.host.fromDir().formatId = 163;
        EXPECT_EQ(Plaincnv().InitFr(th.host.context()), 0x7006);
        EXPECT_NE(th.host.fromDir().Process, nullptr);
        EXPECT_EQ(th.host.LiveBlocks(), 0u);
    }
    {
        TestHost th;
        th.host.FailCall(Service::FreeState, 1, 0x7007);
        RunStatus s;
        Import(th, 160, "x", &s);
        EXPECT_EQ(s.close, 0x7007);
    }
}

// Process and Close re-bind the direction's variables to the context they are given, so two
// imports can alternate call by call.
TEST(PlainImport, TwoImportsAlternate) {
    TestHost a, b;
    a.SetInput("first\r\n");
    b.SetInput("second,x");
    a.host.fromDir().formatId = 160;
    b.host.fromDir().formatId = 163;
    ASSERT_EQ(Plaincnv().InitFr(a.host.context()), 0);
    ASSERT_EQ(Plaincnv().InitFr(b.host.context()), 0);
    EXPECT_EQ(a.host.fromDir().Process(a.host.context()), kEnd);
    EXPECT_EQ(b.host.fromDir().Process(b.host.context()), kEnd);
    EXPECT_EQ(a.host.fromDir().Close(a.host.context()), 0);
    EXPECT_EQ(b.host.fromDir().Close(b.host.context()), 0);
    EXPECT_EQ(Render(a.packets()), kJust + " \"first<FF04>\"");
    EXPECT_EQ(Render(b.packets()), "\"second\" DE/31 0A \"x\"");
    EXPECT_EQ(a.host.LiveBlocks() + b.host.LiveBlocks(), 0u);
}

// What Process leaves in the state block for Close: the column (a tab counting 5, field ends
// and flushes leaving it alone), the clear size of the next send (0 before any send, 16 after a
// function packet), the status it returned, and the quote flag.
TEST(PlainImport, StateAfterProcess) {
    const struct {
        const char* name;
        uint16_t format;
        uint8_t options;
        std::string input;
        uint8_t importFlags;
        uint16_t column;
        uint16_t clearSize;
        uint16_t status;
        uint16_t pending;  // values left in the packet
    } cases[] = {
        {"tab counts 5", 160, 0, "ab\tc", 0x00, 8, 16, kEnd, 4},
        {"line end resets", 166, 0, "abc\r\nde", 0x02, 2, 16, kEnd, 6},
        {"no send yet", 160, kOptionRawInput, "ab\x1a", 0x00, 3, 0, kEnd, 3},
        {"end mark", 160, 0, "ab\x1a" "cd", 0x00, 2, 16, stream::kStatusEndMark, 2},
        {"field end keeps the column, open quote", 163, 0, "ab,\"c", 0x05, 3, 16, kEnd, 1},
        {"run sent last", 163, 0, "ab,", 0x01, 2, 16, kEnd, 0},
    };
    for (const auto& c : cases) {
        TestHost th;
        th.host.SetDelimiters(",", "\r\n", "\"", "");
        th.host.fromDir().formatId = c.format;
        th.host.fromDir().options = c.options;
        th.SetInput(c.input);
        CvtContext* ctx = th.host.context();
        ASSERT_EQ(Plaincnv().InitFr(ctx), 0);
        EXPECT_EQ(th.host.fromDir().Process(ctx), c.status) << c.name;
        ImportState state;
        std::memcpy(&state, ctx->fromState, sizeof state);
        EXPECT_EQ(state.importFlags, c.importFlags) << c.name;
        EXPECT_EQ(state.column, c.column) << c.name;
        EXPECT_EQ(state.clearSize, c.clearSize) << c.name;
        EXPECT_EQ(state.status, c.status) << c.name;
        EXPECT_EQ(th.host.packet().count, c.pending) << c.name;
        th.host.fromDir().Close(ctx);
    }
}

ImportState StateAfterInit(TestHost& th, uint16_t format) {
    th.host.fromDir().formatId = format;
    EXPECT_EQ(Plaincnv().InitFr(th.host.context()), 0);
    ImportState state;
    std::memcpy(&state, th.host.context()->fromState, sizeof state);
    th.host.fromDir().Close(th.host.context());
    return state;
}

// The delimited form copies exactly 6 and 20 bytes of the settings strings, whatever they
// hold; the byte behind each copy is the zero-filled block's.
TEST(PlainImport, DefaultsByFormat) {
    TestHost th;
    CvtSettings& settings = th.host.settings();
    std::memset(settings.fieldDelimiter, 'F', 20);
    std::memset(settings.recordDelimiter, 'R', 20);
    std::memset(settings.stripChars, 'S', 20);
    std::memset(settings.quoteString, 'Q', 6);
    settings.hostReserved3 = 'x';
    settings.hostReserved4 = 'x';
    settings.hostReserved5 = 'x';
    settings.recordDelimiter[3] = 0;
    settings.recordDelimiter[4] = 'r';

    const ImportState delimited = StateAfterInit(th, 163);
    EXPECT_EQ(delimited.importFlags, kImportDelimited);
    EXPECT_EQ(std::string(delimited.quoteString, 7), std::string(6, 'Q') + '\0');
    EXPECT_EQ(std::string(delimited.stripChars, 21), std::string(20, 'S') + '\0');
    EXPECT_EQ(std::string(delimited.fieldDelimiter, 21), std::string(20, 'F') + '\0');
    EXPECT_EQ(std::string(delimited.recordDelimiter, 21),
              std::string("RRR\0r", 5) + std::string(15, 'R') + '\0');
    EXPECT_EQ(delimited.column, 0);
    EXPECT_EQ(delimited.clearSize, 0);
    EXPECT_EQ(delimited.status, 0);

    const ImportState soft = StateAfterInit(th, 166);
    EXPECT_EQ(soft.importFlags, kImportSoftReturnZone);
    const ImportState zero{};
    for (uint16_t format : {160, 161, 166, 656, 660, 706, 707, 12345}) {
        ImportState state = StateAfterInit(th, format);
        state.importFlags &= static_cast<uint8_t>(~kImportSoftReturnZone);
        EXPECT_EQ(std::memcmp(&state, &zero, sizeof state), 0) << format;
    }
    EXPECT_EQ(th.host.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace cvt::testing::import
