// Tab-stop search over the state's tab table.
//
// Stops are signed 16-bit positions in 1/1200 inch (120 a column) and position is column x 120
// kept to 16 bits, so no stop lies beyond column 273 (32767 / 120). Past that reach:
//  - ExtendTabStops never lets an entry overflow: it stops at the last multiple of 600 steps that
//    still fits, and an entry whose predecessor has no room left takes the predecessor's value;
//    every search therefore ends after at most 40 entries of bounded extension;
//  - a tab for which no stop lies ahead (past the last stop that the table reaches, or at a
//    column whose position does not fit in 16 bits) goes on to the next multiple of 5 columns,
//    the spacing of the default stops: it always fills at least one column, so that the words
//    on either side stay apart.
#include <cstdint>
#include <limits>

#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

namespace {

constexpr int kExtendStep = 600;
constexpr int16_t kDefaultStopColumns = 5;  // spacing of the default tab stops
constexpr int kTabStopMax = std::numeric_limits<int16_t>::max();

// True when the entry's value s passes the test at the current column and position.
bool PassesTest(TabTest test, int16_t s) {
    const ExportState* state = gExportState;
    switch (test) {
        case TabTest::NextStop: return int32_t{s} - kUnitsPerColumn >= int32_t{state->position};
        case TabTest::Beyond: return int32_t{s} - kUnitsPerColumn > int32_t{state->position};
        case TabTest::PastColumn: return static_cast<int16_t>(s / kUnitsPerColumn) > state->column;
    }
    return false;
}

// True when column x 120 does not fit in a signed 16-bit position.
bool BeyondTabReach(int16_t column) {
    const int32_t units = int32_t{column} * kUnitsPerColumn;
    return units > kTabStopMax || units < std::numeric_limits<int16_t>::min();
}

}  // namespace

// Gives the unset entry k (1 to 39) the first value 600 beyond entry k-1, stepped on by 600 until
// it stands at or beyond column, without ever passing the largest 16-bit position.
void ExtendTabStops(int k) {
    ExportState* state = gExportState;
    const int16_t previous = state->tabStops[k - 1];
    if (previous > kTabStopMax - kExtendStep) {
        state->tabStops[k] = previous;
        return;
    }
    int16_t stop = static_cast<int16_t>(previous + kExtendStep);
    while (stop / kUnitsPerColumn < state->column && stop <= kTabStopMax - kExtendStep)
        stop = static_cast<int16_t>(stop + kExtendStep);
    state->tabStops[k] = stop;
}

// The first entry that passes the test, extending unset entries as the search reaches them
// (entry 0 is never extended); 39 when none passes.
int FindTabStop(TabTest test) {
    ExportState* state = gExportState;
    if (PassesTest(test, state->tabStops[0])) return 0;
    for (int k = 1; k < kTabStopCount; ++k) {
        if (state->tabStops[k] == -1) ExtendTabStops(k);
        if (PassesTest(test, state->tabStops[k])) return k;
    }
    return kTabStopCount - 1;
}

// Columns from column to the next stop, or to the next multiple of 5 columns when no stop lies
// ahead; in column mode a fill wider than a text column is cut to the column width and any other
// becomes 5. Sets position.
int16_t TabFill() {
    ExportState* state = gExportState;
    state->position = static_cast<int16_t>(state->column * kUnitsPerColumn);
    const int k = FindTabStop(TabTest::NextStop);
    int16_t n;
    if (BeyondTabReach(state->column) || !PassesTest(TabTest::NextStop, state->tabStops[k])) {
        n = static_cast<int16_t>(kDefaultStopColumns - state->column % kDefaultStopColumns);
    } else {
        n = static_cast<int16_t>(state->tabStops[k] / kUnitsPerColumn - state->column);
    }
    if (state->modeFlags & kModeColumnMode) {
        // With no column count the whole text width is one column.
        const int32_t width = int32_t{state->pageWidth} - state->leftMargin - state->rightMargin;
        const int32_t w = state->columnCount != 0 ? width / state->columnCount : width;
        n = n > w ? static_cast<int16_t>(w) : int16_t{5};
    }
    return n;
}
