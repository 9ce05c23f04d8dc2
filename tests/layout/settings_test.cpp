// Format settings of the plain-text export: margins, page width, tab sets, justification, line
// spacing, columns, the skip bits, suppressed regions, the two strings of character values and
// the byte 0x02, and the statuses of the functions that write.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/export/export_harness.h"
#include "tests/layout/layout_packets.h"

namespace cvt::testing::layout {
namespace {

// A tab table entry without a stop. A position of 0xFFFF in a tab set reads as this value once it
// is stored in 16 bits.
constexpr int16_t kUnset = -1;

// Pads the expected stops to the full table size, so that the comparison also covers the entries
// behind the last kept stop. A tab set that left older stops standing there would fail.
std::vector<int16_t> Stops(std::vector<int16_t> kept) {
    kept.resize(kTabStopCount, kUnset);
    return kept;
}

// Units become whole columns by dividing by 120 and dropping the rest: 1199 gives 9, 1319 gives
// 10. The first 10 columns of the left margin go to marginBase and only what exceeds them to
// leftMargin, so 2400 units are 20 columns, split 10 and 10.
TEST(SettingsMargins, BaseAndLeftMargin) {
    struct Case {
        uint16_t left, right;
        int16_t marginBase, leftMargin, rightMargin;
        int flushRightFill;  // spaces in front of "AB" set flush right
    };
    const Case cases[] = {
        {600, 1200, 5, 0, 10, 68},
        {1199, 1200, 9, 0, 10, 64},
        {1200, 1200, 10, 0, 10, 63},
        {2400, 1200, 10, 10, 10, 53},  // 43 of alignment in front of the 10 margin spaces
        {1200, 1319, 10, 0, 10, 63},
        {1200, 0, 10, 0, 0, 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << "/" << c.right);
        ExportRun run(160);
        run.Send(Margins(c.left, c.right));
        EXPECT_EQ(run.State().marginBase, c.marginBase);
        EXPECT_EQ(run.State().leftMargin, c.leftMargin);
        EXPECT_EQ(run.State().rightMargin, c.rightMargin);
        // The line closes with an alignment end instead of a hard return, so no line end is
        // counted in the fill. For 600/1200 that is 85 - 5 - 10 - 2 = 68. A hard return would take
        // two columns more.
        EXPECT_EQ(Escaped(ExportBytes(160, {Justify(3), Margins(c.left, c.right), T("AB"), C(0x83)})),
                  Escaped(Spaces(c.flushRightFill) + "AB"));
    }
}

TEST(SettingsMargins, FillAtAnEmptyBuffer) {
    // In the first case the page break has emptied the buffer, so the margins function itself puts
    // in 10 columns of margin and 5 of indent. In the second, AB is still buffered and the margin
    // comes only when the line is finished. The tab therefore counts from column 2 and fills 3, to
    // the stop at column 5.
    ExpectOutputs({
        {"at the start of a line: margin and indent at once",
         {T("AB"), Indent(), HardPage(), Margins(2400, 1200), T("C")}, "{5}AB{3}\f{15}C"},
        {"with text buffered: no spaces", {T("AB"), Margins(2400, 1200), Tab(0x00), T("C")}, "{10}AB{3}C"},
        {"a margin inside the base writes nothing", {Margins(600, 1200), T("AB"), HardReturn()}, "AB\r\n"},
    });
}

// Whole columns are raised to the next of 85, 110 and 140, and anything wider than 140 stays as it
// is. The cases sit on both sides of each step: 86 * 120 - 1 units are still 85 columns, one unit
// more gives 86 and so 110.
TEST(SettingsPageWidth, SnapsUp) {
    struct Case {
        uint16_t units;
        int16_t width;
    };
    const Case cases[] = {
        {0, 85},           {85 * 120, 85},   {86 * 120 - 1, 85}, {86 * 120, 110}, {110 * 120, 110},
        {111 * 120, 140},  {140 * 120, 140}, {141 * 120, 141},   {65535, 546},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        ExportRun run(160);
        run.Send(PageWidth(c.units));
        EXPECT_EQ(run.State().pageWidth, c.width);
    }
    // The width in force is what alignment uses: 140 - 10 - 10 - 4 columns of fill.
    EXPECT_EQ(Escaped(ExportBytes(160, {PageWidth(111 * 120), Justify(3), T("AB"), HardReturn()})),
              Escaped(Spaces(116) + "AB\r\n"));
}

// Rule 0xFFFF is rule A; the other values used here, 0 and 0x1234, select rule B. Rule B subtracts
// 120 units for each column of the whole left margin. Rule A subtracts 60 up to and including 120
// x marginBase + 60, and that full limit above it: 1260 becomes 1200, but 1261 becomes 1. Either
// way a result outside 0 to 30599 is dropped and later stops move up.
TEST(SettingsTabSet, RulesAndPacking) {
    struct Case {
        const char* name;
        std::vector<Packet> before;
        std::vector<uint16_t> positions;
        uint16_t rule;
        std::vector<int16_t> expected;
    };
    // With 1200 units of left margin, position 100 lies in front of the text area. Forty of them
    // show that a set with nothing to keep still replaces the default stops and leaves the table
    // empty.
    std::vector<uint16_t> allDropped(40, 100);
    // The 16-bit case wraps: 1000 - 37200 is -36200, which is 29336 modulo 65536 and so within the
    // range. An entry of 0xFFFF is not treated as a dropped position: it keeps its place between
    // 600 and 1200.
    const std::vector<Case> cases = {
        {"rule B at the range limits", {}, {1200, 1100, 1200 + 30600, 1200 + 30599}, 0, Stops({0, 30599})},
        {"rule B under the margins in force", {Margins(2400, 1200)}, {3000, 2399}, 0x1234, Stops({600})},
        {"rule B in 16-bit arithmetic", {Margins(37200, 0)}, {1000}, 0, Stops({29336})},
        {"rule A around 120 x marginBase + 60", {}, {1260, 1261, 30, 1260 + 30599, 1260 + 30600}, 0xFFFF,
         Stops({1200, 1, 30599})},
        {"rule A under a narrow base", {Margins(600, 1200)}, {660, 661}, 0xFFFF, Stops({600, 1})},
        {"all dropped", {}, allDropped, 0, Stops({})},
        {"packed: 10 positions, 2 dropped",
         {}, {1800, 100, 2400, 3000, 500, 3600, 4200, 4800, 5400, 6000}, 0,
         Stops({600, 1200, 1800, 2400, 3000, 3600, 4200, 4800})},
        {"empty entries among the positions stay", {}, {1800, 0xFFFF, 100, 2400}, 0, Stops({600, kUnset, 1200})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun run(160);
        // Margins have to be sent ahead of the tab set, because the positions are converted with
        // the margins in force when the set arrives.
        run.SendAll(c.before);
        run.Send(TabSet(c.positions, c.rule));
        EXPECT_EQ(run.TabStops(), c.expected);
    }
    // A kept stop is where a left tab goes; empty entries behind it are extended in steps of 5.
    ExpectOutputs({
        {"tab to a set stop, then to an extended one",
         {TabSet({1200 + 3600}, 0), Tab(0x00), T("X"), Tab(0x00), T("Y")}, "{30}X{4}Y"},
    });
}

TEST(SettingsJustification, Values) {
    // Flush right wins when both alignments are set, so the first case passes only if 2 also
    // removes the flush right left by 3. In the last case AB has left the buffer and the fill
    // lands behind it, yet its two columns still count: (85 - 20 - 6) / 2, rounded up, is 30.
    ExpectOutputs({
        {"2 after 3: centred", {Justify(3), Justify(2), T("ABCDE"), HardReturn()}, "{29}ABCDE\r\n"},
        {"3 after 2: flush right", {Justify(2), Justify(3), T("ABCDE"), HardReturn()}, "{58}ABCDE\r\n"},
        {"1 clears", {Justify(3), Justify(1), T("ABCDE"), HardReturn()}, "ABCDE\r\n"},
        {"0 clears a tab's alignment", {Tab(0x40), Justify(0), T("CD"), HardReturn()}, "CD\r\n"},
        {"7 leaves flush right", {Justify(3), Justify(7), T("ABCDE"), HardReturn()}, "{58}ABCDE\r\n"},
        {"7 still clears onTabStop: the alignment goes against the margins",
         {Tab(0x40), Justify(7), T("CD"), HardReturn()}, "{61}CD\r\n"},
        {"the text so far is flushed first", {T("AB"), Justify(2), T("CD"), HardReturn()}, "AB{30}CD\r\n"},
    });
}

TEST(SettingsLineSpacing, LowBitsOfValueBy200) {
    struct Case {
        uint16_t value;
        int lineEnds;
    };
    // The value is divided by 200 without rounding, so 399 gives 1. For 65535 the quotient is 327,
    // of which the low bits leave 71.
    const Case cases[] = {{400, 2}, {399, 1}, {150, 1}, {600, 3}, {65535, 71}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string ends;
        for (int i = 0; i < c.lineEnds; ++i) ends += "\r\n";
        EXPECT_EQ(Escaped(ExportBytes(160, {LineSpacing(c.value), T("A"), HardReturn(), T("B"), HardReturn()})),
                  Escaped("A" + ends + "B" + ends));
    }
    // The stored spacing for 150 is 0, although the output above has one line end: zero is kept in
    // the state and a return still writes a single line end.
    ExportRun run(160);
    run.Send(LineSpacing(150));
    EXPECT_EQ(run.State().lineSpacing, 0);
}

TEST(SettingsColumns, CountAndSkipBits) {
    ExportRun run(160);
    run.Send(Columns(0xE3));
    // The high bits of the byte do not belong to the count: 0xE3 leaves 3.
    EXPECT_EQ(run.State().columnCount, 3);

    ExportRun delimited(163);
    delimited.Send(Fn(0xD2, 0x0B));
    // The flags are compared as a whole, so the test fails if the function loses the delimited
    // flag or sets a bit beyond the two skip bits.
    EXPECT_EQ(delimited.State().formatFlags, kFormatDelimited | kFormatSkipRecordEnd | kFormatSkipFieldEnd);
}

TEST(SettingsRegion, ToggledBySamePair) {
    // A region is closed only by the code and subcode that opened it. The hard return in the open
    // region is suppressed like text, which is why that output has no line end, while a line
    // spacing set inside a region takes effect after it.
    ExpectOutputs({
        {"other pairs inside neither nest nor close",
         {T("A"), Fn(0xD5, 1), T("B"), Fn(0xD6, 0), T("C"), Fn(0xD5, 2), T("D"), Fn(0xD5, 1), T("E"), HardReturn()},
         "AE\r\n"},
        {"0xD7/0x04 with 0x20 neither opens",
         {T("A"), Fn(0xD7, 4, {0x20}), T("B")}, "AB"},
        {"nor closes",
         {T("A"), Fn(0xD7, 4), T("x"), Fn(0xD7, 4, {0x20}), T("y"), Fn(0xD7, 4), T("B")}, "AB"},
        {"bytes buffered before the region are written; an open region runs to the end",
         {T("AB"), Fn(0xD5, 1), HardReturn(), T("x")}, "AB"},
        {"settings still apply inside a region",
         {Fn(0xDA, 5), LineSpacing(400), Fn(0xDA, 5), T("A"), HardReturn()}, "A\r\n\r\n"},
    });
    const std::pair<uint8_t, uint8_t> regionPairs[] = {{0xD5, 0x07}, {0xD6, 0x33}, {0xD7, 0x04}, {0xD9, 0x02},
                                                       {0xDA, 0x99}, {0xFC, 0x10}, {0xFD, 0x03}};
    for (auto [code, subcode] : regionPairs) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{code} << "/" << int{subcode});
        EXPECT_EQ(ExportBytes(160, {T("A"), Fn(code, subcode), T("x"), Fn(code, subcode), T("B")}), "AB");
    }
    // Pairs that are no region function do nothing at all, not even clear an alignment.
    const std::pair<uint8_t, uint8_t> otherPairs[] = {{0xD9, 0x01}, {0xFC, 0x0F}, {0xFD, 0x02}, {0xD7, 0x05},
                                                      {0xD0, 0x02}, {0xDB, 0x00}, {0xFF, 0xFF}};
    for (auto [code, subcode] : otherPairs) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{code} << "/" << int{subcode});
        RunStatus status;
        // The fill of 61 is 85 - 20 - 2 - 2, with the line end counted. A cleared alignment would
        // give no fill, and an opened region would swallow the text.
        EXPECT_EQ(Escaped(ExportBytes(160, {Justify(3), Fn(code, subcode, {1, 2, 3, 4}), T("AB"), HardReturn()},
                                      &status)),
                  Escaped(Spaces(61) + "AB\r\n"));
        EXPECT_EQ(status.process, 0);
    }
}

TEST(SettingsRegion, EveryToggleClearsAlignment) {
    ExportRun run(160);
    // The first event opens a region, the next two are other pairs that leave it open, and the
    // last closes it. All four must clear the alignment, including the two that do not change the
    // region.
    const Packet events[] = {Fn(0xD5, 1), Fn(0xD6, 0), Fn(0xD5, 2), Fn(0xD5, 1)};
    for (const Packet& event : events) {
        run.Send(Tab(0x50));  // flush right with a dot leader
        run.Send(Tab(0xF0));  // centre with a dot leader
        // Tabs set their alignment and leader bits even while the region is open. Asserting this
        // before each event keeps the check after it from passing on bits that were already clear.
        ASSERT_EQ(run.State().lineFlags & 0x07, 0x07);
        run.Send(event);
        EXPECT_EQ(run.State().lineFlags & 0x07, 0);
    }
    // One closing pair is enough after the two ignored ones, so they left no nesting count behind.
    EXPECT_EQ(run.State().regionCode, 0);
    EXPECT_EQ(run.State().modeFlags & kModeSuppressed, 0);
}

TEST(SettingsStrings, CharacterValues) {
    // Values pass through the character mapping: 0x1A comes out as a space here, unlike in a
    // special character, and 0x0420 as a quotation mark. The payload of 65 bytes ends just where
    // the string would begin, so it holds no value.
    ExpectOutputs({
        {"0xD7/0x07 from offset 65", {ValueString(0xD7, 0x07, 65, u"Hi")}, "Hi"},
        {"0xD8/0x01 from offset 1", {ValueString(0xD8, 0x01, 1, u"Hi")}, "Hi"},
        {"written as characters", {ValueString(0xD8, 0x01, 1, u"a\x1a\x0420")}, "a \""},
        {"an empty string", {T("a"), ValueString(0xD8, 0x01, 1, u""), T("b")}, "ab"},
        {"bytes in front of the offset are not read", {Fn(0xD7, 0x07, std::vector<uint8_t>(65, 'z')), T("b")}, "b"},
        {"0xD8/0x03 writes 0x02", {T("a"), Fn(0xD8, 0x03), T("b")}, "a\x02" "b"},
    });
}

// With the buffer full and the first write of its flush failing, the function that put the
// byte reports the failure; a string reports the status of its last value only.
TEST(SettingsStatus, LastWriteCounts) {
    const uint16_t kFailure = 0x4242;
    const std::vector<Packet> fullBuffer{T(std::string(2048, 'a')), T(std::string(2048, 'a'))};
    struct Case {
        const char* name;
        Packet packet;
        uint16_t status;
    };
    // In the two-value string, x meets the failing flush and y then goes in without error, so its
    // 0 replaces the failure. The margins function finds text in the buffer, puts in no fill and
    // so never reaches the failing write.
    const Case cases[] = {
        {"byte 0x02", Fn(0xD8, 0x03), kFailure},
        {"one-value string", ValueString(0xD8, 0x01, 1, u"x"), kFailure},
        {"two-value string: the second write succeeds", ValueString(0xD7, 0x07, 65, u"xy"), 0},
        {"space function", C(0xA0), kFailure},
        {"special character", SpecialChar(0, 0x0041, 0), kFailure},
        {"setting", Margins(2400, 1200), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun run(160);
        run.SendAll(fullBuffer);
        // The failure is set up after the buffer has been filled, so that it hits the flush caused
        // by the packet under test.
        run.test.host.FailCall(Service::WriteByte, 1, kFailure);
        EXPECT_EQ(run.Send(c.packet), c.status);
    }
}

}  // namespace
}  // namespace cvt::testing::layout
