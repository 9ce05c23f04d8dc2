// Tab stops: the default table, its extension, the fill of an in-run tab, the column-mode rule,
// and columns beyond the reach of a 16-bit stop.
#include <gtest/gtest.h>

#include "common/stream_codes.h"

#include "tests/export/export_harness.h"

namespace cvt::testing {
namespace {

constexpr uint16_t kTab = stream::kRunTab;
constexpr uint16_t kHardReturn = stream::kRunHardReturn;

// Spaces an in-run tab writes after a line of `column` letters.
int TabFillAt(ExportRun& run, int column) {
    run.Text(Join(Repeat('x', column), {kTab}));
    return run.State().column - column;
}

TEST(TabStops, FillToTheNextDefaultStop) {
    struct Case { int column; int fill; };
    for (const Case& c : {Case{0, 5}, Case{2, 3}, Case{4, 1}, Case{5, 5}, Case{9, 1}, Case{10, 5},
                          Case{194, 1}}) {
        SCOPED_TRACE(c.column);
        ExportRun run(160);
        EXPECT_EQ(TabFillAt(run, c.column), c.fill);
        EXPECT_EQ(run.State().position, c.column * 120);
        EXPECT_EQ(run.Buffered(), std::string(c.column, 'x') + std::string(c.fill, ' '));
        EXPECT_EQ(run.State().tabStops[39], -1);
        run.Close();
    }
}

TEST(TabStops, TheLastEntryIsExtendedWhenASearchReachesIt) {
    ExportRun run(160);
    EXPECT_EQ(TabFillAt(run, 197), 3);
    EXPECT_EQ(run.State().tabStops[39], 24000);
    // At column 200 no entry lies a whole column further: the tab goes on to the next multiple
    // of 5 columns.
    run.Text(Values{kTab});
    EXPECT_EQ(run.State().column, 205);
    EXPECT_EQ(run.State().tabStops[39], 24000);
    // A later line far to the right extends it no further: the entry keeps its value.
    run.Text(Values{kHardReturn});
    EXPECT_EQ(TabFillAt(run, 230), 5);  // past the last stop a tab fills to the next multiple of 5
    EXPECT_EQ(run.State().tabStops[39], 24000);
    run.Close();
}

TEST(TabStops, AnUnsetEntryStepsOnFromItsPredecessorToTheColumn) {
    ExportRun run(160);
    run.Send(layout::TabStopsAt({600, 1200}));                  // only stops at 5 and 10
    EXPECT_EQ(TabFillAt(run, 23), 2);                           // entry 2 becomes 3000 (25)
    EXPECT_EQ(run.State().tabStops[2], 3000);
    EXPECT_EQ(run.State().tabStops[3], -1);
    run.Close();
}

TEST(TabStops, FirstLineOfFormat164StartsBehindThePrefix) {
    ExportRun run(164);
    run.Text(Values{'A', kTab, 'B', kHardReturn, 'A', kTab, 'B'});
    run.Close();
    EXPECT_EQ(run.Output(), DocumentPrefix() + "A   B\nA    B") << Escaped(run.Output());
}

TEST(TabStops, Format165WritesATabByteAndSearchesNothing) {
    ExportRun run(165);
    run.Text(Join(Repeat('x', 197), {kTab}));
    EXPECT_EQ(run.Buffered(), std::string(197, 'x') + "\t");
    EXPECT_EQ(run.State().tabStops[39], -1);
    run.Close();
}

TEST(TabStops, ColumnModeCutsWideFillsAndMakesOthersFive) {
    struct Case { uint8_t columns; uint16_t firstStop; int column; int fill; };
    const Case cases[] = {
        {2, 600, 3, 5},     // w = (85 - 0 - 10) / 2 = 37; 2 is not above it
        {2, 4800, 0, 37},   // the stop 40 columns away is cut to 37
        {2, 4440, 0, 5},    // 37 columns away is not above 37
        {3, 4800, 0, 25},   // w = 25
        {0, 9600, 0, 75},   // no column count: the whole width of 75 is one column
        {0, 600, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ExportRun run(160);
        run.Send(Packet::Function(0xD2, 0x01, {c.columns}));
        run.Send(layout::ColumnModeOn());
        run.Send(layout::TabStopsAt({c.firstStop}));
        EXPECT_EQ(TabFillAt(run, c.column), c.fill);
        run.Close();
    }
}

TEST(TabStops, BeyondTheReachOfA16BitStopEverySearchEnds) {
    {
        // Columns 271 to 273: entry 39 is extended as far as a 16-bit stop goes, and no further.
        ExportRun run(160);
        run.Text(Join(Repeat('x', 272), {kTab}));
        EXPECT_EQ(run.State().tabStops[39], 32400);
        run.Close();
    }
    {
        // An unset entry after one that has no room left takes its predecessor's value.
        ExportRun run(160);
        run.Send(layout::TabStopsAt({600, 1200}));
        run.Text(Join(Repeat('x', 272), {kTab}));
        for (int k = 2; k < 40; ++k) EXPECT_EQ(run.State().tabStops[k], 32400) << k;
        run.Close();
    }
    for (int column : {274, 300, 546, 819, 1000, 2040}) {
        // Beyond column 273 no position fits in 16 bits: each tab goes on to the next multiple of
        // 5 columns.
        SCOPED_TRACE(column);
        ExportRun run(160);
        std::vector<uint16_t> line = Repeat('x', column);
        while (line.size() > 2000) {
            run.Text(std::vector<uint16_t>(line.begin(), line.begin() + 2000));
            line.erase(line.begin(), line.begin() + 2000);
        }
        run.Text(Join(line, {kTab, kTab}));
        const int end = column + (5 - column % 5) + 5;
        EXPECT_EQ(run.State().column, end);
        EXPECT_EQ(run.Buffered(), std::string(column, 'x') + std::string(end - column, ' '));
        const int16_t last = run.State().tabStops[39];
        EXPECT_TRUE(last == -1 || last == 32400) << last;  // 819 wraps to a position past 32400
        run.Close();
    }
}

}  // namespace
}  // namespace cvt::testing
