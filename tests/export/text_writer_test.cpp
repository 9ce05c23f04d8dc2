// Text runs, character values and the line ends of every export form.
#include <gtest/gtest.h>

#include "common/stream_codes.h"
#include "host/stream_text.h"

#include "tests/export/export_harness.h"

namespace cvt::testing {
namespace {

// Sends characters, tabs, line ends and page breaks to exports of several forms and compares the
// bytes that come out. Line ends arrive as control codes or as values inside a text run, and both
// ways are expected to give the same bytes. A soft return depends on lastChar, the value handled
// before it, so the order of values matters within a packet and across packets.
constexpr uint16_t kRunHardReturn = stream::kRunHardReturn;
constexpr uint16_t kRun05 = stream::kRunValue05;
constexpr uint16_t kRunHardPage = stream::kRunHardPage;
constexpr uint16_t kRunSoftReturn = stream::kRunSoftReturn;
constexpr uint16_t kRunTab = stream::kRunTab;

// Everything the export wrote, plus what it still holds; in format 163 the held line is the
// pending field, which Close writes in the delimited way, so the form's own bytes are read from
// the buffer.
std::string Written(ExportRun& run) {
    // formatFlags is read before Close, since Close releases the state block. On this path the run
    // stays open and its destructor closes it.
    if (run.State().formatFlags & kFormatDelimited) return run.Output() + run.Buffered();
    run.Close();
    return run.Output();
}

// In form 164 the prefix stands in front of the first line both in the buffer and in the output,
// so one helper serves for either.
std::string Body(uint16_t format, const std::string& bytes) {
    return format == 164 ? DocumentPrefix() + bytes : bytes;
}

// One input with what each group of forms makes of it. lineSpacing is the number of line ends per
// hard return: 0 gives one like 1, and 3 gives three, except in form 163, which still writes one.
struct LineEndCase {
    const char* name;
    std::vector<Packet> packets;
    uint8_t lineSpacing;
    // Expected bytes for 160 (and 161, 656, 657), 165, 163 and 164 (behind the prefix).
    std::string plain, unformatted, delimited, document;
};

TEST(LineEnds, BytesOfEveryForm) {
    // The tab row shows how the column decides the fill: in 160 the tab stands at column 2 and
    // adds 3 spaces to reach the stop at 5, while in 164 the 66 prefix bytes count as columns, so
    // it stands at 68 and adds 2 to reach 70. With spacing 3, form 164 writes a bare LF first and
    // CR LF for the two further line ends.
    const std::vector<LineEndCase> cases = {
        {"hard return", {Packet::Text("A"), Packet::Code(0x0A), Packet::Text("B")}, 0,
         "A\r\nB", "A\r\nB", "A\r\nB", "A\nB"},
        {"in-run hard return", {Packet::Text(Values{'A', kRunHardReturn, 'B'})}, 0,
         "A\r\nB", "A\r\nB", "A\r\nB", "A\nB"},
        {"hard return, spacing 3", {Packet::Text(Values{'A', kRunHardReturn, 'B'})}, 3,
         "A\r\n\r\n\r\nB", "A\r\n\r\n\r\nB", "A\r\nB", "A\n\r\n\r\nB"},
        {"hard return, spacing 1", {Packet::Text(Values{'A', kRunHardReturn, 'B'})}, 1,
         "A\r\nB", "A\r\nB", "A\r\nB", "A\nB"},
        {"two hard returns", {Packet::Text(Values{'A', kRunHardReturn, kRunHardReturn, 'B'})}, 0,
         "A\r\n\r\nB", "A\r\n\r\nB", "A\r\n\r\nB", "A\n\nB"},
        {"soft return 0x0D", {Packet::Text("A"), Packet::Code(0x0D), Packet::Text("B")}, 0,
         "A\r\nB", "A B", "A B", "A\nB"},
        {"control code 0x0B", {Packet::Text("A"), Packet::Code(0x0B), Packet::Text("B")}, 0,
         "A\r\nB", "A B", "A B", "A\nB"},
        {"in-run soft return", {Packet::Text(Values{'A', kRunSoftReturn, 'B'})}, 0,
         "A\r\nB", "A B", "A B", "A\nB"},
        {"in-run 0xFF05", {Packet::Text(Values{'A', kRun05, 'B'})}, 0, "A\r\nB", "A B", "A B", "A\nB"},
        {"hard page", {Packet::Text("AB"), Packet::Code(0x0C), Packet::Text("C")}, 0,
         "AB\x0c" "C", "AB\x0c" "C", "ABC", "AB\nC"},
        {"in-run hard page", {Packet::Text(Values{'A', 'B', kRunHardPage, 'C'})}, 0,
         "AB\x0c" "C", "AB\x0c" "C", "ABC", "AB\nC"},
        {"tab", {Packet::Text(Values{'A', 'B', kRunTab, 'C'})}, 0, "AB   C", "AB\tC", "AB\tC", "AB  C"},  // 164: the first line begins at 66
    };
    for (const LineEndCase& c : cases) {
        for (uint16_t format : {160, 161, 656, 657, 165, 163, 164}) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(format));
            ExportRun run(format);
            run.Send(layout::LineEndsPerReturn(c.lineSpacing));
            for (const Packet& packet : c.packets) EXPECT_EQ(run.Send(packet), 0);
            const std::string& expected = format == 165   ? c.unformatted
                                          : format == 163 ? c.delimited
                                          : format == 164 ? c.document
                                                          : c.plain;
            // Written can be called just once per run, as it reads the state block and then, in
            // the forms other than 163, closes the run.
            const std::string written = Written(run);
            EXPECT_EQ(written, Body(format, expected)) << Escaped(written);
        }
    }
}

TEST(LineEnds, EachLineIsWrittenAtItsLineEnd) {
    ExportRun run(160);
    run.Text(Values{'A', kRunHardReturn, 'B'});
    EXPECT_EQ(run.Output(), "A\r\n");
    EXPECT_EQ(run.Buffered(), "B");
    run.Text(Values{kRunSoftReturn});  // the last value handled was B
    EXPECT_EQ(run.Output(), "A\r\nB\r\n");
    run.Text("C");
    run.Code(0x0C);
    EXPECT_EQ(run.Output(), "A\r\nB\r\nC\x0c");
    run.Close();
}

TEST(LineEnds, DelimitedHardReturnsStayInTheBuffer) {
    ExportRun run(163);
    run.Code(0x0A);  // empty buffer: nothing
    EXPECT_EQ(run.State().outCount, 0);
    // The first hard return finds a in the buffer and adds CR LF; the second finds a buffer that
    // is still not empty and adds another, although the column is back at 0.
    run.Text(Values{'a', kRunHardReturn, kRunHardReturn});
    EXPECT_EQ(run.Buffered(), "a\r\n\r\n");
    EXPECT_EQ(run.Output(), "");
    EXPECT_EQ(run.State().column, 0);
    run.Close();
}

TEST(LineEnds, WhatEachLineEndResets) {
    ExportRun run(160);
    // The tab starts at column 2, so position becomes 2 * 120 = 240; its 3 spaces lead to column
    // 5, c makes it 6, and the next stop for the indent is 10.
    run.Text(Values{'a', 'b', kRunTab, 'c'});
    run.Send(layout::Indent());  // to the stop at column 10
    run.Code(0x0C);  // a page break keeps indent and position
    EXPECT_EQ(run.State().column, 0);
    EXPECT_EQ(run.State().indentLevel, 10);
    EXPECT_EQ(run.State().position, 240);
    run.Text("d");
    run.Code(0x0A);  // a hard return clears them
    EXPECT_EQ(run.State().column, 0);
    EXPECT_EQ(run.State().indentLevel, 0);
    EXPECT_EQ(run.State().position, 0);
    run.Close();
}

TEST(SoftReturn, DoesNothingAfterAnInRunValueOrAHighCharacterSet) {
    // Each run ends in the value that holds the soft return back. 0x2400 is the lowest character
    // held back here; 0x23FF, one below, lets the line end through in
    // WritesAfterACharacterBelowSet24.
    const std::vector<std::vector<uint16_t>> runs = {
        {'A', kRunTab}, {'A', 0xF201}, {'A', 0xF301}, {'A', kRunHardReturn},
        {'A', 0x2400}, {'A', 0x2E40}, {'A', kRunSoftReturn}, {'A', 0xF000},
    };
    const std::vector<Packet> softReturns = {
        Packet::Code(0x0D), Packet::Code(0x0B), Packet::Text(Values{kRunSoftReturn}),
        Packet::Text(Values{kRun05}),
    };
    for (uint16_t format : {160, 165, 163, 164}) {
        for (const auto& values : runs) {
            for (const Packet& softReturn : softReturns) {
                SCOPED_TRACE(std::to_string(format) + " after " + std::to_string(values.back()) +
                             ", soft return " + DumpPacket(softReturn));
                ExportRun run(format);
                run.Text(values);
                // Output and buffer are joined because a hard return inside the run has already
                // been written out in 160 but is still buffered in 163.
                const std::string before = run.Output() + run.Buffered();
                const int16_t column = run.State().column;
                EXPECT_EQ(run.Send(softReturn), 0);
                EXPECT_EQ(run.Output() + run.Buffered(), before);
                EXPECT_EQ(run.State().column, column);
                run.Close();
            }
        }
    }
}

TEST(SoftReturn, WritesAfterACharacterBelowSet24) {
    for (uint16_t value : {0x0041, 0x23FF, 0x0420}) {
        SCOPED_TRACE(value);
        ExportRun run(160);
        run.Text(Values{value});
        run.Code(0x0D);
        EXPECT_EQ(run.State().column, 0);
        EXPECT_EQ(run.Output().substr(run.Output().size() - 2), "\r\n");
        run.Close();
    }
}

TEST(LastChar, HoldsTheLastValueHandled) {
    struct Case { std::vector<uint16_t> values; uint16_t last; };
    const Case cases[] = {
        {{'A', 'B'}, 'B'},
        {{'A', 0xF201}, 0xF201},
        {{'A', kRunSoftReturn, 'B'}, 'B'},
        {{'A', kRunSoftReturn}, kRunSoftReturn},  // nothing follows: the soft return itself
        {{0x2E40}, 0x2E40},
    };
    for (const Case& c : cases) {
        ExportRun run(160);
        run.Text(c.values);
        EXPECT_EQ(run.State().lastChar, c.last);
        run.Close();
    }
}

TEST(LastChar, ASoftReturnEndingARunKeepsTheNextSoftReturnOff) {
    ExportRun run(160);
    run.Text(Values{'A', kRunSoftReturn});
    EXPECT_EQ(run.Output(), "A\r\n");
    // lastChar is still the soft return that ended the run, so this one writes nothing and B
    // follows a single line end.
    run.Code(0x0D);
    run.Text("B");
    run.Close();
    EXPECT_EQ(run.Output(), "A\r\nB");
}

TEST(LastChar, TakesTheValueAfterASoftReturnThatFailed) {
    ExportRun run(160);
    run.test.host.FailCall(Service::WriteByte, 1, 0x7100);
    EXPECT_EQ(run.Text(Values{'A', kRunSoftReturn, 'B', 'C'}), 0x7100);
    EXPECT_EQ(run.State().lastChar, 'B');
    EXPECT_EQ(run.State().outCount, 0);  // B and C were not handled
    run.Close();
    // A is lost: its write fails at the soft return, yet the buffer is emptied, which leaves Close
    // with nothing to write.
    EXPECT_EQ(run.Output(), "");
}

// Form 164 keeps a character outside set 0 as 0xC0, low byte, high byte, 0xC0, so 0x0141 gives C0
// 41 01 C0. The other forms write one or two bytes of the target code page.
struct CharCase {
    uint16_t value;
    std::string plain;     // 160, 165, 163
    std::string document;  // 164
    bool mapped;           // MapCharOut called (outside 164)
};

TEST(WriteCharValue, BytesOfEachCharacter) {
    // The quotation marks 0x041B, 0x041C, 0x041F and 0x0420 get their ASCII byte without asking
    // the character model, while their neighbour 0x041D goes through it and comes back as a
    // question mark.
    const CharCase cases[] = {
        {0x0041, "A", "A", false},
        {0x00E9, "\xe9", "\xe9", false},           // set 0 is never mapped
        {0x0000, std::string(1, '\0'), std::string(1, '\0'), false},
        {0x001A, " ", "\x1a", false},              // no end-of-file byte outside 164
        {0x041F, "\"", "\xc0\x1f\x04\xc0", false},
        {0x0420, "\"", "\xc0\x20\x04\xc0", false},
        {0x041B, "'", "\xc0\x1b\x04\xc0", false},
        {0x041C, "'", "\xc0\x1c\x04\xc0", false},
        {0x041D, "?", "\xc0\x1d\x04\xc0", true},
        {0x0141, "\x8a\x40", "\xc0\x41\x01\xc0", true},  // a double-byte code, high byte first
        {0x0142, " ", "\xc0\x42\x01\xc0", true},         // a mapped 0x1A becomes a space too
        {0x0143, std::string(1, '\0'), "\xc0\x43\x01\xc0", true},  // a 0 result is written
        {0x2E40, "?", "\xc0\x40\x2e\xc0", true},
    };
    for (const CharCase& c : cases) {
        for (uint16_t format : {160, 165, 163, 164}) {
            SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(format));
            ExportRun run(format);
            EXPECT_EQ(run.Text(Values{c.value}), 0);
            const std::string held = run.Buffered();
            EXPECT_EQ(held, Body(format, format == 164 ? c.document : c.plain)) << Escaped(held);
            EXPECT_EQ(run.test.host.Calls(Service::MapCharOut), c.mapped && format != 164 ? 1u : 0u);
            run.Close();
        }
    }
}

TEST(WriteCharValue, DelimitedFieldsNeedQuotesUnlessAllDigits) {
    // One character that is not a digit is enough to set the flag, as in 3.5 or -5. The byte
    // written decides, not the value sent: 0x0135 becomes the digit 5 through TestCharacterModel
    // and needs no quotes.
    struct Case { std::vector<uint16_t> values; bool quotes; };
    const Case cases[] = {
        {{'1', '2', '5'}, false},
        {{0x0035}, false},
        {{0x0135}, false},  // mapped to the digit 5
        {{'A'}, true},
        {{' '}, true},
        {{'-', '5'}, true},
        {{'3', '.', '5'}, true},
        {{0x0141}, true},   // a double-byte code
        {{0x001A}, true},   // written as a space
        {{kRunTab}, true},  // the tab byte is part of the field's text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.front());
        ExportRun run(163);
        run.Text(c.values);
        EXPECT_EQ((run.State().modeFlags & kModeNeedsQuotes) != 0, c.quotes);
        run.Close();
    }
    for (uint16_t format : {160, 165, 164}) {
        ExportRun run(format);
        // Both the letter and the space would set the flag in form 163; in these forms it stays
        // clear.
        run.Text("A ");
        EXPECT_EQ(run.State().modeFlags & kModeNeedsQuotes, 0) << format;
        run.Close();
    }
}

}  // namespace
}  // namespace cvt::testing
