// Line layout of the plain-text export: tabs, alignment, dot leaders, back tabs, indents,
// column mode, special characters, the single-byte functions, the left margin given once per
// line, and searches that end beyond the tab table. Each case is a packet list in and the exact
// bytes out, in form 160 with the defaults (page width 85, margins 0 and 10, base 10, a stop
// every 5 columns) unless it says otherwise.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/stream_text.h"
#include "tests/export/export_harness.h"
#include "tests/layout/layout_packets.h"

namespace cvt::testing::layout {
namespace {

std::string Letters(size_t n, char c = 'a') { return std::string(n, c); }

// 40 stops, every 5 columns from column 5 to column 200, none of them unset.
Packet FullTabSet() {
    std::vector<uint16_t> positions;
    for (int i = 1; i <= 40; ++i) positions.push_back(static_cast<uint16_t>(1200 + 600 * i));
    return TabSet(positions, 0);
}

TEST(LayoutAlignment, CentreAndFlushRight) {
    ExpectOutputs({
        {"centred by justification, the line end counted", {Justify(2), T("ABCDE"), HardReturn()}, "{29}ABCDE\r\n"},
        {"centred, an odd fill rounded up", {Justify(2), T("ABCD"), HardReturn()}, "{30}ABCD\r\n"},
        {"flush right by justification", {Justify(3), T("ABCDE"), HardReturn()}, "{58}ABCDE\r\n"},
        {"centre tab against the margins", {Tab(0xE0), T("ABCDE"), AlignmentEnd(), HardReturn()}, "{30}ABCDE\r\n"},
        {"flush-right tab against the margins", {Tab(0x60), T("ABCDE"), AlignmentEnd(), HardReturn()}, "{60}ABCDE\r\n"},
        {"flush right on a tab stop ends at stop + marginBase",
         {T("AB"), Tab(0x40), T("123"), AlignmentEnd(), HardReturn()}, "AB{10}123\r\n"},
        {"centre on a tab stop, odd column", {T("AB"), Tab(0xC0), T("123"), AlignmentEnd()}, "AB{7}123"},
        {"centre on a tab stop, even column", {T("AB"), Tab(0xC0), T("1234"), AlignmentEnd()}, "AB{6}1234"},
        {"the beyond test passes over the stop one column away",
         {T("ABCD"), Tab(0x40), T("123"), AlignmentEnd()}, "ABCD{13}123"},
        {"text past the stop takes the next stop",
         {T("AB"), Tab(0x40), T("123456789012345"), AlignmentEnd()}, "AB{3}123456789012345"},
        {"text past the next stop too: no fill",
         {T("AB"), Tab(0x40), T("1234567890123456789"), AlignmentEnd()}, "AB1234567890123456789"},
        {"alignment carried to the next line, against the margins there",
         {T("AB"), Tab(0x40), T("123"), HardReturn(), T("ABCD"), HardReturn()}, "AB{8}123\r\n{59}ABCD\r\n"},
        {"an alignment end stops the carry",
         {T("AB"), Tab(0x40), T("123"), AlignmentEnd(), HardReturn(), T("ABCD"), HardReturn()},
         "AB{10}123\r\nABCD\r\n"},
        {"flush right wins over centre", {Justify(2), Tab(0x60), T("ABCDE"), AlignmentEnd()}, "{60}ABCDE"},
        {"alignment end 0x8F as 0x83", {T("AB"), Tab(0x40), T("123"), C(0x8F), HardReturn(), T("CD")},
         "AB{10}123\r\nCD"},
        {"a fill above the page width is dropped",
         {TabSet({13200}, 0), T("AB"), Tab(0x40), T("C"), AlignmentEnd()}, "ABC"},
        {"the same fill within a wider page",
         {PageWidth(111 * 120), TabSet({13200}, 0), T("AB"), Tab(0x40), T("C"), AlignmentEnd()}, "AB{107}C"},
    });
}

TEST(LayoutAlignment, DotLeaders) {
    ExpectOutputs({
        {"left tab: dots in the odd columns", {T("AB"), Tab(0x10), T("C")}, "AB . C"},
        {"left tab from an odd column", {T("ABC"), Tab(0x10), T("D")}, "ABC. D"},
        {"left tab against the margins", {T("AB"), Tab(0x30), T("C")}, "AB . C"},
        {"the leader is used up by its tab", {T("AB"), Tab(0x10), T("C"), Tab(0x00), T("D")}, "AB . C{4}D"},
        {"flush-right tab", {T("AB"), Tab(0x50), T("123"), AlignmentEnd(), HardReturn()}, "AB . . . . .123\r\n"},
    });
}

TEST(LayoutTabs, BackTabs) {
    ExpectOutputs({
        {"takes back one letter and stops at the next", {T("      ABC"), Tab(0x80), HardReturn()}, "{6}AB\r\n"},
        {"takes back the second tab's spaces", {Tab(0x00), Tab(0x00), Tab(0x80), T("X"), HardReturn()}, "{5}X\r\n"},
        {"at column 0 takes nothing", {Tab(0x80), T("X")}, "X"},
        {"a stop-less table: back to the last stop that is set",
         {TabSet({1800, 2400}, 0), T("ABC" + Spaces(17)), Tab(0x80), T("X")}, "ABC{7}X"},
        {"beyond the last default stop: back to the stop at column 195",
         {T(Letters(190) + Spaces(10)), Tab(0x80), T("X")}, Letters(190) + "{5}X"},
    });
}

TEST(LayoutTabs, UnformattedForm) {
    ExpectOutputs({
        {"back tab takes back a letter and writes a tab byte", {T("AB"), Tab(0x80), T("C")}, "A\tC", 165},
        {"every kind is one tab byte",
         {T("A"), Tab(0x00), T("B"), Tab(0x10), T("C"), Tab(0x40), T("D"), Tab(0xE0), T("E"), AlignmentEnd(), HardReturn()},
         "A\tB\tC\tD\tE\r\n", 165},
        {"an indent is a tab byte", {T("AB"), Indent(), T("C")}, "AB\tC", 165},
        {"no justification fill", {Justify(3), T("AB"), HardReturn()}, "AB\r\n", 165},
    });
}

TEST(LayoutIndents, IndentLevel) {
    ExpectOutputs({
        {"to the next stop, carried by a soft return", {T("AB"), Indent(), SoftReturn(), T("C"), HardReturn()},
         "AB{3}\r\n{5}C\r\n"},
        {"carried across soft returns until a hard return",
         {T("AB"), Indent(), T("x"), SoftReturn(), T("y"), SoftReturn(), T("z"), HardReturn(), T("w"), HardReturn()},
         "AB{3}x\r\n{5}y\r\n{5}z\r\nw\r\n"},
        {"indent end clears it", {T("AB"), Indent(), IndentEnd(), SoftReturn(), T("C")}, "AB{3}\r\nC"},
        {"a stop at column is passed over", {T("ABCDE"), Indent(), SoftReturn(), T("C")}, "ABCDE{5}\r\n{10}C"},
        {"a suppressed indent leaves indentLevel",
         {T("AB"), Indent(), Fn(0xD5, 1), Indent(), Fn(0xD5, 1), SoftReturn(), T("C")}, "AB{3}\r\n{5}C"},
        {"a page break keeps it", {T("AB"), Indent(), HardPage(), T("C"), SoftReturn(), T("D")},
         "{5}AB{3}\fC\r\n{5}D"},
        {"to a far stop", {TabSet({1200 + 4800}, 0), T("ABC"), Indent(), T("D")}, "ABC{37}D"},
        {"in column mode to the next multiple of 5, not the stop",
         {TabSet({1200 + 4800}, 0), C(0x87), T("ABC"), Indent(), T("D")}, "ABC{2}D"},
        {"inside records too", {TabSet({1200 + 4800}, 0), Fn(0xDC, 0x01), T("ABC"), Indent(), T("D")},
         "\r\n\r\nABC{2}D"},
    });
}

TEST(LayoutSingleByte, HyphenQuotesADelimitedField) {
    for (const auto& [packets, expected] :
         std::vector<std::pair<std::vector<Packet>, std::string>>{{{T("1"), C(0xA9), T("2")}, "\"1-2\""},
                                                                  {{T("1"), C(0xA0), T("2")}, "1 2"},
                                                                  {{T("12")}, "12"}}) {
        TestHost test;
        test.host.SetDelimiters(",", "\r\n", "\"", "");
        test.Export(Plaincnv(), 163, packets);
        EXPECT_EQ(test.Output(), expected);
    }
}

TEST(LayoutColumnMode, TabsAndIndents) {
    ExpectOutputs({
        {"a short tab fills 5", {Columns(2), C(0x87), T("ABC"), Tab(0x00), T("D")}, "ABC{5}D"},
        {"an in-run tab too", {Columns(2), C(0x87), Values({'A', 'B', 'C', 0xFF08, 'D'})}, "ABC{5}D"},
        {"a long tab is cut to the column width",
         {TabSet({1200 + 4800}, 0), Columns(2), C(0x87), Tab(0x00), T("X")}, "{37}X"},
        {"an indent goes to the next multiple of 5", {Columns(2), C(0x87), T("ABC"), Indent(), T("D")}, "ABC{2}D"},
        {"no column count: the text width is one column",
         {TabSet({1200 + 9600}, 0), C(0x87), Tab(0x00), T("X")}, "{75}X"},
        {"0x88 ends it with a page break", {Columns(2), C(0x87), T("AB"), C(0x88), T("ABC"), Tab(0x00), T("D")},
         "AB\fABC{2}D"},
        {"0xAF ends it", {Columns(2), C(0x87), C(0xAF), T("ABC"), Tab(0x00), T("D")}, "\fABC{2}D"},
        {"0xB0 ends it", {Columns(2), C(0x87), C(0xB0), T("ABC"), Tab(0x00), T("D")}, "\fABC{2}D"},
    });
}

TEST(LayoutSpecialChar, MappedValue) {
    ExpectOutputs({
        {"first value", {SpecialChar(0x00, 0x0041, 0x0042)}, "A"},
        {"second value", {SpecialChar(0x01, 0x0041, 0x0042)}, "B"},
        {"first value in form 165", {SpecialChar(0x01, 0x0041, 0x0042)}, "A", 165},
        {"a result of 0xFF is written 0xFE", {T("a"), SpecialChar(0x00, 0x01FF, 0)}, "a\xfe"},
        {"a result of 0 writes nothing", {T("a"), SpecialChar(0x00, 0x0000, 0x0042), T("b")}, "ab"},
        {"a double-byte result, high byte first", {SpecialChar(0x00, 0x2440, 0)}, "\x80\x40"},
        {"0x1A is not replaced", {SpecialChar(0x00, 0x001A, 0)}, "\x1a"},
    });
}

TEST(LayoutSingleByte, LineEnds) {
    for (uint8_t code : {0x8C, 0x94, 0x95, 0x99}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Escaped(ExportBytes(160, {T("AB"), Indent(), C(code), T("C")})), Escaped(Expand("AB{3}\r\nC")));
    }
    for (uint8_t code : {0x90, 0x91}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Escaped(ExportBytes(160, {T("AB"), Indent(), C(code), T("C")})), Escaped(Expand("AB{3}\r\n{5}C")));
    }
}

TEST(LayoutSingleByte, SpacesAndHyphens) {
    ExpectOutputs({
        {"space function", {T("A"), C(0xA0), T("B")}, "A B"},
        {"hyphen", {T("A"), C(0xA9), T("B")}, "A-B"},
        {"soft hyphen writes nothing", {T("A"), C(0xAC), T("B")}, "AB"},
        {"hyphen at line end 0xAA", {T("A"), C(0xAA), T("B")}, "A-\r\nB"},
        {"hyphen at line end 0xAB", {T("A"), C(0xAB), T("B")}, "A-\r\nB"},
        {"hyphen at line end after an in-run value: no return", {Values({'A', 0xF201}), C(0xAA), T("B")}, "A-B"},
        {"hyphen at line end in form 165: no return", {T("A"), C(0xAA), T("B")}, "A-B", 165},
        {"hyphen at line end while suppressed", {T("A"), Fn(0xD5, 1), C(0xAA), Fn(0xD5, 1), T("B")}, "AB"},
        {"soft hyphen at line end 0xAD", {T("A"), C(0xAD), T("B")}, "A-\r\nB"},
        {"soft hyphen at line end 0xAE", {T("A"), C(0xAE), T("B")}, "A-\r\nB"},
        {"soft hyphen at line end after double-byte text: hyphen only", {Values({'A', 0x2440}), C(0xAD), T("B")},
         "A\x80\x40-B"},
        {"soft hyphen at line end in form 165: nothing", {T("A"), C(0xAD), T("B")}, "AB", 165},
        {"soft hyphen at line end while suppressed", {T("A"), Fn(0xD5, 1), C(0xAE), Fn(0xD5, 1), T("B")}, "AB"},
        {"codes without an action", {T("A"), C(0x80), C(0x93), C(0xBF), Fn(0xC0, 0, {1}), Fn(0xC3, 0, {1}),
                                     Fn(0xC5, 0, {1}), Fn(0xCF, 0, {1}), T("B")}, "AB"},
    });
}

// Every line carries its left margin once, whichever fill comes first: the return's fill for
// the next line, the margins function at an empty buffer, the page break's fill in front of the
// line it ends, or FinishLine with nothing pending (an alignment end included).
TEST(LayoutMargin, GivenOncePerLine) {
    const Packet margin10 = Margins(2400, 1200);
    ExpectOutputs({
        {"margins at the start and after a hard return", {margin10, T("AB"), HardReturn(), T("CD"), HardReturn()},
         "{10}AB\r\n{10}CD\r\n{10}"},
        {"after a soft return, margin and indent once",
         {margin10, T("AB"), Indent(), SoftReturn(), T("CD"), HardReturn()}, "{10}AB{3}\r\n{25}CD\r\n{10}"},
        {"a page break adds nothing to a line that has it; the next line gets it at its end",
         {margin10, T("AB"), HardReturn(), T("CD"), HardPage(), T("EF"), HardReturn()},
         "{10}AB\r\n{10}CD\f{10}EF\r\n{10}"},
        {"a margin change in the middle: the page break gives it",
         {T("AB"), margin10, HardPage(), T("CD"), HardReturn()}, "{10}AB\f{10}CD\r\n{10}"},
        {"a margin change in the middle: the line end gives it",
         {T("AB"), margin10, T("CD"), HardReturn(), T("EF"), HardReturn()}, "{10}ABCD\r\n{10}EF\r\n{10}"},
        {"a margin change at the start of a line after a page break",
         {T("X"), HardPage(), margin10, T("AB"), HardReturn()}, "X\f{10}AB\r\n{10}"},
        {"a margin change behind a return's fill waits for the next line",
         {margin10, T("AB"), HardReturn(), Margins(3600, 1200), T("CD"), HardReturn(), T("EF"), HardReturn()},
         "{10}AB\r\n{10}CD\r\n{20}EF\r\n{20}"},
        {"a flush at the start of a line keeps the line's margin",
         {margin10, T("AB"), HardReturn(), Justify(0), T("CD")}, "{10}AB\r\n{10}CD"},
        {"an alignment end with nothing pending gives it, counted in column",
         {Margins(1800, 1200), T("X"), HardPage(), T("AB"), AlignmentEnd(), Tab(0x00), T("C")},
         "{5}X\f{5}AB{3}C"},
        {"an alignment end on a line that has it adds nothing",
         {margin10, T("AB"), AlignmentEnd()}, "{10}AB"},
        {"a page break after an indented soft return adds no second indent",
         {T("AB"), Indent(), SoftReturn(), T("CD"), HardPage(), T("EF")}, "AB{3}\r\n{5}CD\fEF"},
        // A flush right carried to a line shorter than where its tab began puts its fill behind
        // that line's end: the fill stands on the next line and gives it no margin, so the soft
        // return's margin fill still starts that line.
        {"an alignment fill behind a line end gives the next line no margin",
         {margin10, T(Letters(30)), Tab(0x60), T("xy"), SoftReturn(), T("ab"), SoftReturn(), T("cd")},
         "{10}" + Letters(30) + "{11}xy\r\n{10}ab\r\n{41}{10}cd{43}"},
    });
}

TEST(LayoutMargin, BehindTheDocumentPrefix) {
    const std::string prefix = ExportBytes(164, {});
    ASSERT_EQ(prefix.size(), 66u);
    EXPECT_EQ(Escaped(ExportBytes(164, {Margins(2400, 1200), T("AB"), HardReturn(), T("CD"), HardReturn()})),
              Escaped(prefix + Expand("{10}AB\n{10}CD\n{10}")));
    EXPECT_EQ(Escaped(ExportBytes(164, {SpecialChar(0, 0x01E9, 0)})), Escaped(prefix + "\xe9"));
}

// Searches end and nothing is read outside the tab table, at columns beyond the last stop and
// beyond column 273, where no 16-bit stop reaches.
TEST(LayoutTermination, BeyondTheTable) {
    // The stop of entry 39 is at column 200, and the text runs past it: no entry 40 is read
    // (the line starts with bytes that would give a wide fill if the buffer were read as one).
    const std::string line = "zz" + Letters(197);
    ExpectOutputs({
        {"flush right on a stop past entry 39 fills nothing",
         {FullTabSet(), T(line), Tab(0x40), T(Letters(20, '1')), AlignmentEnd(), HardReturn()},
         line + Letters(20, '1') + "\r\n"},
        {"a centre tab that began beyond column 273 fills nothing",
         {T(Letters(300)), Tab(0xE0), T("XYZ"), AlignmentEnd()}, Letters(300) + "XYZ"},
        {"an indent beyond column 273 is one space, put in at the real column",
         {T(Letters(300)), Indent(), T("X")}, Letters(300) + " X"},
        {"a left tab beyond column 273 goes to the next multiple of 5",
         {T(Letters(300)), Tab(0x00), T("X")}, Letters(300) + "     X"},
        // At column 546 the position wraps to -16, whose column (0) is not negative; the stop
        // that entry 1 is extended to (column 270) would give a centring fill of 2 at column 0.
        {"a centre tab on a stop that began at column 546 fills nothing",
         {TabSet({1200}, 0), T(Letters(546)), Tab(0xC0), T("XYZ"), AlignmentEnd()}, Letters(546) + "XYZ"},
    });

    // Every kind of tab, indents and alignments far past column 273, without a line end.
    std::vector<Packet> packets{Justify(2)};
    for (int i = 0; i < 12; ++i) {
        packets.push_back(T(Letters(100)));
        for (uint8_t b : {0x00, 0x10, 0x40, 0x50, 0x80, 0xC0, 0xE0}) packets.push_back(Tab(b));
        packets.push_back(Indent());
        packets.push_back(AlignmentEnd());
    }
    packets.push_back(HardReturn());
    RunStatus status;
    const std::string out = ExportBytes(160, packets, &status);
    EXPECT_EQ(status.process, 0);
    EXPECT_GE(out.size(), 1200u);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

// A whole page from its stream text: margins, a tab set, a centred title, dot leaders to
// page numbers set flush right on a stop, an indented entry.
TEST(LayoutDocument, ContentsPage) {
    std::vector<Packet> packets;
    std::string error;
    ASSERT_TRUE(LoadStream(ReadFixture("layout/contents.stream"), &packets, &error)) << error;
    EXPECT_EQ(Escaped(ExportBytes(160, packets)), Escaped(ReadFixture("layout/contents.txt")));
}

}  // namespace
}  // namespace cvt::testing::layout

namespace cvt::testing::layout {
namespace {

// With a full buffer whose first write fails, each function reports the write that its table
// names: the byte it put in (the failed flush), or the soft return that follows it, or 0.
TEST(LayoutStatus, TheNamedWriteCounts) {
    constexpr uint16_t kFailure = 0x4343;
    struct Case {
        const char* name;
        uint16_t format;
        Packet packet;
        uint16_t status;
    };
    const Case cases[] = {
        {"hyphen", 160, C(0xA9), kFailure},
        {"hyphen at line end: the soft return's flush", 160, C(0xAA), 0},
        {"hyphen at line end in 165: the hyphen", 165, C(0xAB), kFailure},
        {"soft hyphen at line end: the soft return's flush", 160, C(0xAD), 0},
        {"left tab: its fill is dropped, nothing written", 160, Tab(0x00), 0},
        {"indent", 160, Indent(), 0},
        {"tab in 165", 165, Tab(0x00), kFailure},
        {"indent in 165", 165, Indent(), kFailure},
        {"alignment end", 160, AlignmentEnd(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun run(c.format);
        run.SendAll({T(std::string(2048, 'a')), T(std::string(2048, 'a'))});
        run.test.host.FailCall(Service::WriteByte, 1, kFailure);
        EXPECT_EQ(run.Send(c.packet), c.status);
    }
}

}  // namespace
}  // namespace cvt::testing::layout
