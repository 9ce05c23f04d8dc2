// The output buffer: appending and writing, fill inserted in place, fill taken back, and the
// format-164 prefix kept whole in front of the first line.
#include <gtest/gtest.h>

#include "common/stream_codes.h"

#include "tests/export/export_harness.h"

namespace cvt::testing {
namespace {

constexpr uint16_t kTab = stream::kRunTab;
constexpr uint16_t kHardReturn = stream::kRunHardReturn;

TEST(OutputBuffer, TheByteAfterAFullBufferStartsTheEmptiedBuffer) {
    ExportRun run(160);
    EXPECT_EQ(run.Text(Repeat('x', 2048)), 0);
    EXPECT_EQ(run.Text(Repeat('x', 2048)), 0);
    EXPECT_EQ(run.Output(), "");
    EXPECT_EQ(run.State().outCount, 4096);
    EXPECT_EQ(run.Text("y"), 0);
    EXPECT_TRUE(run.Output() == std::string(4096, 'x'));
    EXPECT_EQ(run.Buffered(), "y");
    EXPECT_EQ(run.State().column, 4097);  // the line goes on
    EXPECT_EQ(run.Close(), 0);
    EXPECT_TRUE(run.Output() == std::string(4096, 'x') + "y");
}

TEST(OutputBuffer, AFlushLeavesColumnAndPosition) {
    ExportRun run(160);
    run.Text(Repeat('x', 2048));
    run.Text(Repeat('x', 2047));
    run.Text(Values{'x', kTab});  // the tab can not fill: it stands beyond every 16-bit stop
    run.Text("y");
    EXPECT_TRUE(run.Output() == std::string(4096, 'x'));
    EXPECT_EQ(run.Buffered(), "y");
    EXPECT_EQ(run.State().column, 4097);
    EXPECT_EQ(run.State().position, static_cast<int16_t>(4096 * 120));
    run.Close();
}

TEST(InsertFill, AFillInFrontOfTheLineNeverGoesInFrontOfBytesAlreadyWritten) {
    // The line began before a flush of its first 4096 bytes: a page break's margin fill goes in
    // front of the bytes still buffered only.
    ExportRun run(160);
    run.Text(Repeat('x', 2048));
    run.Text(Repeat('x', 2048));
    run.Text("y");
    run.Send(layout::LeftMargin(2));  // the buffer is not empty: no fill yet
    EXPECT_EQ(run.Code(0x0C), 0);
    EXPECT_TRUE(run.Output() == std::string(4096, 'x') + "  y\x0c")
        << Escaped(run.Output().substr(4090));
    run.Close();
}

TEST(InsertFill, ATabAppendsItsSpacesAtTheColumn) {
    ExportRun run(160);
    run.Text(Values{'a', 'b', kTab, 'c'});
    EXPECT_EQ(run.Buffered(), "ab   c");
    EXPECT_EQ(run.State().column, 6);
    EXPECT_EQ(run.State().position, 240);
    run.Close();
}

TEST(InsertFill, TheColumnArgumentIsTheRealColumn) {
    // A tab at column 258 appends its 2 spaces: the column is not taken modulo 256.
    ExportRun run(160);
    run.Text(Join(Repeat('x', 258), {kTab}));
    EXPECT_EQ(run.Buffered(), std::string(258, 'x') + "  ");
    EXPECT_EQ(run.State().column, 260);
    run.Close();
}

// Fills that would make the buffer reach 4096 bytes are dropped; one byte less still fits. In
// format 163 hard returns leave the line in the buffer, so a short column can stand on a nearly
// full buffer.
TEST(InsertFill, AFillThatWouldFillTheBufferIsDropped) {
    for (int before : {4092, 4093}) {
        SCOPED_TRACE(before);
        ExportRun run(163);
        run.Text(Join(Repeat('x', 2000), {kHardReturn}));
        run.Text(Join(Repeat('x', 2000), {kHardReturn}));
        run.Text(Join(Repeat('x', before - 4004 - 2 - 2), {kHardReturn}));
        run.Text("ab");
        ASSERT_EQ(run.State().outCount, before);
        ASSERT_EQ(run.State().column, 2);
        run.Send(Packet::Function(0xC2, 0, {}));  // an indent: 3 spaces to the stop at column 5
        const bool fits = before + 3 < 4096;
        EXPECT_EQ(run.State().outCount, fits ? before + 3 : before);
        EXPECT_EQ(run.State().column, fits ? 5 : 2);
        EXPECT_EQ(run.Buffered().substr(before - 2), fits ? "ab   " : "ab");
        run.Close();
    }
}

TEST(InsertFill, NothingChangesWhileSuppressed) {
    ExportRun run(160);
    run.Text("ab");
    run.Send(layout::Suppression());
    EXPECT_EQ(run.Text(Values{'c', kTab, 'd'}), 0);
    EXPECT_EQ(run.Buffered(), "ab");
    EXPECT_EQ(run.State().column, 2);
    run.Send(layout::Suppression());
    run.Close();
    EXPECT_EQ(run.Output(), "ab");
}

TEST(DocumentPrefix, TheMarginOfTheFirstLineLandsBehindThePrefix) {
    ExportRun run(164);
    run.Send(Packet::Function(0xD0, 0x01, {0xA0, 0x05, 0xB0, 0x04}));  // 1440 and 1200 units
    ASSERT_EQ(run.State().leftMargin, 2);
    run.Text(Values{'A', 0xFF04, 'B'});
    run.Close();
    EXPECT_EQ(run.Output().substr(0, 66), DocumentPrefix());
    EXPECT_EQ(run.Output().substr(66, 4), "  A\n") << Escaped(run.Output());
}

TEST(DocumentPrefix, APageBreakFillOfTheFirstLineLandsBehindThePrefix) {
    ExportRun run(164);
    run.Send(layout::LeftMargin(2));  // the buffer holds the prefix: no fill yet
    run.Text(Values{'A', 0xFF06, 'B'});  // the page break's fill goes in front of the line it ends
    run.Close();
    EXPECT_EQ(run.Output().substr(0, 66), DocumentPrefix());
    EXPECT_EQ(run.Output().substr(66, 4), "  A\n") << Escaped(run.Output());
}

}  // namespace
}  // namespace cvt::testing
