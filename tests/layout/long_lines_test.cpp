// Laid-out plain text (format 160) on lines longer than 255 columns: every fill lands at its
// real column, and a tab for which no stop lies ahead still moves on to the next multiple of 5.
#include <gtest/gtest.h>

#include "common/stream_codes.h"
#include "host/conversion.h"
#include "host/statuses.h"
#include "tests/layout/layout_packets.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

using testing::Escaped;
using testing::Plaincnv;
using testing::TestHost;
using testing::layout::Margins;  // left and right margin in 1/1200 inch
using namespace stream;

Packet T(const std::string& text) { return Packet::Text(text); }
Packet V(const std::vector<uint16_t>& values) { return Packet::Text(values); }
std::string X(size_t n, char c = 'x') { return std::string(n, c); }
std::string Sp(size_t n) { return std::string(n, ' '); }

struct LineCase {
    const char* name;
    std::vector<Packet> stream;
    std::string expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LongLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LongLine, FillsAtTheRealColumn) {
    TestHost t;
    const RunStatus status = t.Export(Plaincnv(), 160, GetParam().stream);
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(Escaped(t.Output()), Escaped(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    LaidOut, LongLine,
    ::testing::Values(
        // A tab at column 260 appends its spaces; it used to put them in at column 4.
        LineCase{"TabPastColumn255", {T(X(258)), V({kRunTab}), T("y"), Packet::Code(kHardReturn)},
                 X(258) + Sp(2) + "y\r\n"},
        // The default stops end at column 195 and entry 39 is extended once (to column 200):
        // a tab from column 200 finds no stop ahead and goes on to column 205.
        LineCase{"TabWithNoStopAhead",
                 {T(X(197)), V({kRunTab, kRunTab}), T("y"), Packet::Code(kHardReturn)},
                 X(197) + Sp(3) + Sp(5) + "y\r\n"},
        // Beyond the reach of 16-bit stops (column 273) every tab goes to the next multiple of 5.
        LineCase{"TabBeyondStopReach", {T(X(281)), V({kRunTab}), T("y"), Packet::Code(kHardReturn)},
                 X(281) + Sp(4) + "y\r\n"},
        LineCase{"LeftTabFunctionBeyondStopReach",
                 {T(X(300)), Packet::Function(kTab, 0, {0x00}), T("y"), Packet::Code(kHardReturn)},
                 X(300) + Sp(5) + "y\r\n"},
        // An indent past column 255 appends its spaces behind the text (to the stop at 265).
        LineCase{"IndentPastColumn255",
                 {T(X(262)), Packet::Function(kIndent, 0, {0x00}), T("y"), Packet::Code(kHardReturn)},
                 X(262) + Sp(3) + "y\r\n"},
        // A flush right on the stop past column 255 puts its fill where the tab began.
        LineCase{"FlushRightOnStopPastColumn255",
                 {T(X(260)), Packet::Function(kTab, 0, {0x40}), T("ab"), Packet::Code(kAlignmentEnd),
                  Packet::Code(kHardReturn)},
                 X(260) + Sp(13) + "ab\r\n"},
        // A left margin of 300 columns is 300 spaces, not 300 modulo 256 (the hard return puts
        // the next line's margin into the buffer, which Close writes).
        LineCase{"LeftMarginOver255",
                 {Margins(310 * 120, 1200), T("a"), Packet::Code(kHardReturn)},
                 Sp(300) + "a\r\n" + Sp(300)}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A tab-separated line of 40 fields laid out as text: each field whole, each apart from the
// next, every field at the next multiple of 5 columns (here every 10 columns).
TEST(LongTsvLine, FortyFieldsStayWholeAndApart) {
    std::string line, expected;
    for (int i = 0; i < 40; ++i) {
        char field[8];
        std::snprintf(field, sizeof field, "field%02d", i);
        line += (i ? "\t" : "") + std::string(field);
        expected += (i ? Sp(3) : "") + std::string(field);
    }
    TestHost t;
    t.SetInput(line + "\n");
    const ChainStatus status = RunChain(Plaincnv(), 160, Plaincnv(), 160, t.host);
    EXPECT_TRUE(IsNormalEnd(status.import.process));
    EXPECT_EQ(status.exportSide.process, 0);
    EXPECT_EQ(status.exportSide.close, 0);
    EXPECT_EQ(t.Output(), expected + "\r\n");
}

}  // namespace
}  // namespace cvt
