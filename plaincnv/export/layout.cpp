// Line layout: single-byte and fixed-length functions, tabs, indents, special characters and
// FinishLine, which puts the margin, centring, flush-right and dot-leader fill into a line.
//
// Layout is done with fill bytes in outBuffer. A left tab or an indent puts its spaces in at
// once; a flush-right or centre tab only records what is pending (lineFlags, position) and
// FinishLine inserts the fill in front of the text that followed the tab, at an alignment end
// or when the line is flushed.
//
// Every line carries its left margin once. Four fills put margin in front of a line: the fill
// that a hard or soft return puts into the emptied buffer for the next line, the fill of the
// margins function at an empty buffer, the fill that a page break puts in front of the line it
// ends, and the fill of FinishLine when nothing is pending. The first of them gives the line its
// margin and sets kModeMarginGiven; the others add nothing to that line. The bit is cleared when
// a line end leaves the buffer: FinishLine finds the buffer ending in a line-end byte, so the
// next byte begins a new output line.
//
// Fills are put in at the line's real column, in 16 bits, also on lines longer than 255 columns.
//
// Beyond the tab table. Tab stops are signed 16-bit positions, so none lies beyond column 273,
// and position (column x 120) wraps to 16 bits beyond it. Every search here ends, and nothing
// outside the 40 entries is read:
//  - a back tab at a column that no entry reaches goes back to the last entry that is set, or
//    to column 0 when none is; the scan never goes past entry 39;
//  - a flush right on a tab stop whose text runs past the stop of entry 39 fills nothing, since
//    there is no entry 40;
//  - an indent beyond column 273 finds no stop past column and writes one space (in column mode
//    and inside records it goes on to the next multiple of 5), as a negative distance gives;
//  - a left tab beyond column 273 fills what TabFill gives there (to the next multiple of 5);
//  - a flush-right or centre tab that began beyond column 273 left a wrapped position, which is
//    no whole number of columns (65536 is no multiple of 120; this holds for every column below
//    8192): its alignment fills nothing rather than putting fill at a wrapped column inside the
//    line. Any other alignment is computed as for every line and clamped to 0 to pageWidth.
#include "common/stream_codes.h"
#include "plaincnv/export/export_ops.h"
#include "plaincnv/export/packet_data.h"
#include "plaincnv/export/text_bytes.h"
#include "plaincnv/globals.h"

using namespace stream;

namespace {

constexpr int16_t kUnsetTabStop = -1;  // 0xFFFF

bool IsUnformatted() { return (gExportState->formatFlags & kFormatUnformatted) != 0; }
bool IsSuppressed() { return (gExportState->modeFlags & kModeSuppressed) != 0; }

// The column of a tab-stop entry; an unset entry (0xFFFF) counts as column 0.
int16_t StopColumn(int k) { return static_cast<int16_t>(gExportState->tabStops[k] / kUnitsPerColumn); }

// The fill byte of a dot leader at a column: dots stand in the odd columns.
uint8_t LeaderByte(int32_t column) { return (column & 1) != 0 ? kDot : kSpace; }

// Ends the margin bookkeeping of a line once a line end (LF, or the form feed of a page break)
// is the last byte buffered: whatever is put into the buffer after it stands on a new line.
void NoteLineEnd() {
    ExportState* s = gExportState;
    if (s->outCount <= 0) return;
    const uint8_t last = s->outBuffer[s->outCount - 1];
    if (last == kLineFeed || last == kFormFeed) s->modeFlags &= static_cast<uint8_t>(~kModeMarginGiven);
}

// The column of the tab stop before column, for a back tab. The scan reads entries 0 to 39 and
// never extends an entry. When no entry reaches column (a column beyond the last stop), the
// back tab goes back to the last entry that is set, or to column 0 when none is.
int16_t PreviousStopColumn() {
    const int16_t column = gExportState->column;
    if (StopColumn(0) >= column) return 0;
    for (int k = 1; k < kTabStopCount; ++k) {
        if (StopColumn(k) >= column) return StopColumn(k - 1);
    }
    for (int k = kTabStopCount - 1; k >= 0; --k) {
        if (gExportState->tabStops[k] != kUnsetTabStop) return StopColumn(k);
    }
    return 0;
}

// --- Single-byte functions -------------------------------------------------------------------

uint16_t EndAlignment() {
    FinishLine();
    gExportState->lineFlags &= static_cast<uint8_t>(~(kLineCentre | kLineFlushRight));
    gExportState->position = 0;
    return 0;
}

uint16_t StartColumnMode() {
    gExportState->modeFlags |= kModeColumnMode;
    return 0;
}

uint16_t EndColumnMode() {
    gExportState->modeFlags &= static_cast<uint8_t>(~kModeColumnMode);
    return WriteHardPage();
}

uint16_t EndLineHard() { return WriteHardReturn(); }
uint16_t EndLineSoft() { return WriteSoftReturn(); }
uint16_t WriteSpace() { return PutOutByte(kSpace); }

uint16_t WriteHyphen() {
    const uint16_t status = PutOutByte(kHyphenByte);
    if ((gExportState->formatFlags & kFormatDelimited) != 0) gExportState->modeFlags |= kModeNeedsQuotes;
    return status;
}

// A hyphen that ends a line: the hyphen always, the soft return unless the output is
// suppressed or unformatted.
uint16_t WriteLineEndHyphen() {
    uint16_t status = PutOutByte(kHyphenByte);
    if (!IsSuppressed() && !IsUnformatted()) status = WriteSoftReturn();
    return status;
}

// A soft hyphen that ends a line shows as a hyphen and a soft return, or not at all while the
// output is suppressed or unformatted.
uint16_t WriteLineEndSoftHyphen() {
    if (IsSuppressed() || IsUnformatted()) return 0;
    PutOutByte(kHyphenByte);
    return WriteSoftReturn();
}

struct CodeAction {
    uint8_t code;
    uint16_t (*action)();
};

constexpr CodeAction kSingleByteActions[] = {
    {kAlignmentEnd, EndAlignment},
    {kAlignmentEnd8F, EndAlignment},
    {kColumnModeOn, StartColumnMode},
    {kColumnModeOff, EndColumnMode},
    {kFunctionAF, EndColumnMode},
    {kFunctionB0, EndColumnMode},
    {kFunction8C, EndLineHard},
    {kFunction94, EndLineHard},
    {kFunction95, EndLineHard},
    {kFunction99, EndLineHard},
    {kFunction90, EndLineSoft},
    {kFunction91, EndLineSoft},
    {kSpaceFunction, WriteSpace},
    {kHyphen, WriteHyphen},
    {kHyphenAtLineEnd, WriteLineEndHyphen},
    {kHyphenAtLineEndAB, WriteLineEndHyphen},
    {kSoftHyphenAtLineEnd, WriteLineEndSoftHyphen},
    {kSoftHyphenAtLineEndAE, WriteLineEndSoftHyphen},
};

// --- Fixed-length functions ------------------------------------------------------------------

uint16_t EndIndent() {
    gExportState->indentLevel = 0;
    return 0;
}

constexpr CodeAction kFixedLengthActions[] = {
    {kTab, WriteTab},
    {kIndent, WriteIndent},
    {kIndentEnd, EndIndent},
    {kSpecialChar, WriteSpecialChar},
};

template <size_t N>
uint16_t RunAction(const CodeAction (&table)[N], uint8_t code) {
    for (const CodeAction& entry : table) {
        if (entry.code == code) return entry.action();
    }
    return 0;
}

// --- FinishLine ------------------------------------------------------------------------------

// True when position is column x 120 wrapped to 16 bits, so that it names no column of the line.
bool PositionWrapped() { return gExportState->position % kUnitsPerColumn != 0; }

// The fill that centres or sets flush right the text behind column p, with the pending bits
// as they stand. A result above pageWidth or below 0 is 0.
int16_t AlignmentFill(int16_t p) {
    const ExportState* s = gExportState;
    const bool onTabStop = (s->lineFlags & kLineOnTabStop) != 0;
    int k = 0;
    int16_t stop = 0;
    int16_t n;
    if (onTabStop) {
        k = FindTabStop(TabTest::Beyond);
        stop = StopColumn(k);
        n = static_cast<int16_t>(stop - p);
    } else {
        n = static_cast<int16_t>(s->pageWidth - s->column - s->leftMargin - s->rightMargin - p);
    }

    if ((s->lineFlags & kLineFlushRight) != 0) {
        if (onTabStop) {
            n = static_cast<int16_t>(stop - s->column + s->marginBase);
            if (n < 0) {
                // The text runs past the stop: the next entry is taken as it stands. Past the
                // last entry (k is 39) there is no further stop and nothing is filled.
                n = k + 1 < kTabStopCount
                        ? static_cast<int16_t>(StopColumn(k + 1) - s->column + s->marginBase)
                        : int16_t{0};
            }
        } else {
            n = static_cast<int16_t>(s->pageWidth - s->leftMargin - s->rightMargin - s->marginBase -
                                     s->column);
        }
    } else if (onTabStop) {
        const int32_t half = (int32_t{p} + s->marginBase - s->column) / 2;
        n = static_cast<int16_t>(static_cast<int16_t>(stop - p) + half);
        if (s->column % 2 != 0) n = static_cast<int16_t>(n + 1);
    } else {
        if (n % 2 != 0) n = static_cast<int16_t>(n + 1);
        n = static_cast<int16_t>((int32_t{n} - s->marginBase) / 2);
    }

    if (n > s->pageWidth || n < 0) n = 0;
    return n;
}

}  // namespace

uint16_t DoSingleByte(uint8_t code) { return RunAction(kSingleByteActions, code); }

uint16_t DoFixedLength(uint8_t code) { return RunAction(kFixedLengthActions, code); }

// A tab of fixed-length function 0xC1. Left tabs fill at once; flush-right and centre tabs
// record what is pending for FinishLine; a back tab takes fill back to the previous stop.
// In format 165 every tab is the byte 0x09.
uint16_t WriteTab() {
    ExportState* s = gExportState;
    const uint8_t b = PacketData()[0];
    const uint8_t kind = b >> kTabKindShift;

    s->lineFlags &= static_cast<uint8_t>(~kLineOnTabStop);
    if (kind == kTabKindFlushRight) {
        s->lineFlags |= kLineFlushRight;
    } else if (kind == kTabKindCentre) {
        s->lineFlags |= kLineCentre;
    } else if (kind == kTabKindBackTab) {
        if (IsUnformatted()) {
            TrimFill(kTabByte, 1);
        } else {
            TrimFill(kSpace, static_cast<uint8_t>(s->column - PreviousStopColumn()));
        }
    }
    s->position = static_cast<int16_t>(s->column * kUnitsPerColumn);
    if ((b & kTabDotLeader) != 0) s->lineFlags |= kLineDotLeader;
    if ((b & kTabAgainstMargins) == 0) s->lineFlags |= kLineOnTabStop;

    if (IsUnformatted()) {
        const uint16_t status = PutOutByte(kTabByte);
        s->lineFlags &= static_cast<uint8_t>(~(kLineCentre | kLineFlushRight));
        return status;
    }
    if (kind != kTabKindLeft) return 0;

    if ((s->formatFlags & kFormatDelimited) != 0) {
        // In format 163 a left tab is part of the field's text, as an in-run tab is.
        s->lineFlags &= static_cast<uint8_t>(~kLineDotLeader);
        return WriteFieldTab();
    }
    const int16_t n = TabFill();
    // The fill starts at the line's real column, where the tab began (position / 120 wraps
    // beyond column 273).
    const int16_t from = s->column;
    if ((s->lineFlags & kLineDotLeader) == 0) {
        InsertFill(kSpace, from, n);
        return 0;
    }
    uint16_t status = 0;
    for (int16_t j = 0; j < n; ++j) status = PutOutByte(LeaderByte(int32_t{from} + j));
    s->lineFlags &= static_cast<uint8_t>(~kLineDotLeader);
    return status;
}

// An indent of fixed-length function 0xC2: spaces to the next stop past column (to the next
// multiple of 5 in column mode and inside records), remembered in indentLevel for the lines
// that soft returns begin.
uint16_t WriteIndent() {
    ExportState* s = gExportState;
    if (IsUnformatted()) return PutOutByte(kTabByte);

    const int k = FindTabStop(TabTest::PastColumn);
    int16_t n = static_cast<int16_t>(StopColumn(k) - s->column);
    if ((s->modeFlags & (kModeColumnMode | kModeInRecords)) != 0) {
        n = static_cast<int16_t>(5 - s->column % 5);
    }
    if (n < 0) n = 1;
    if (!IsSuppressed()) s->indentLevel = static_cast<uint8_t>(s->column + n);
    InsertFill(kSpace, s->column, n);
    return 0;
}

// A special character of fixed-length function 0xC7: one of its two character values, mapped
// in every form and for every character set; a code of 0 writes nothing, 0xFF is written as 0xFE.
uint16_t WriteSpecialChar() {
    const uint8_t* data = PacketData();
    const bool second = (data[0] & 0x01) != 0 && !IsUnformatted();
    const uint16_t v = ReadU16(data + (second ? 3 : 1));
    uint16_t code = gExportServices.MapCharOut(gExportContext, v);
    if (code == 0xFF) code = 0xFE;
    if (code == 0) return 0;
    if (code >= 256) PutOutByte(static_cast<uint8_t>(code / 256));
    return PutOutByte(static_cast<uint8_t>(code % 256));
}

namespace {

// FinishLine with a centre or flush-right tab pending, out of line: the common line (and every
// field of delimited text) has none, and its path then needs no registers saved.
[[gnu::noinline]] void FinishAlignedLine();

}  // namespace

// Lays out the buffered line: with nothing pending it gives the line its left margin (once);
// otherwise it inserts the centring or flush-right fill at the column where the pending tab
// began (position), as dots and spaces when a dot leader is pending. centre and flushRight stay
// set, so an alignment applies to every later line until something clears it.
void FinishLine() {
    ExportState* s = gExportState;
    if (IsUnformatted()) {
        NoteLineEnd();
        return;
    }
    if ((s->lineFlags & (kLineCentre | kLineFlushRight)) == 0) {
        InsertMarginFill(s->leftMargin);
        NoteLineEnd();
        return;
    }
    FinishAlignedLine();
}

namespace {

void FinishAlignedLine() {
    ExportState* s = gExportState;
    // The line end is taken as the buffer ends before the alignment fill: a fill at a column
    // the line has not reached is appended behind its line end, stands on the next line and
    // gives that line no margin.
    NoteLineEnd();
    const int16_t p = static_cast<int16_t>(s->position / kUnitsPerColumn);
    const int16_t n = PositionWrapped() ? int16_t{0} : AlignmentFill(p);
    if ((s->lineFlags & kLineDotLeader) != 0) {
        for (int16_t j = 0; j < n; ++j) {
            const int32_t at = int32_t{p} + j;
            InsertFill(LeaderByte(at), static_cast<int16_t>(at), 1);
        }
    } else {
        InsertFill(kSpace, p, n);
    }
    s->lineFlags &= static_cast<uint8_t>(~(kLineDotLeader | kLineOnTabStop));
}

}  // namespace

// Puts count spaces in front of every byte of the current line (InsertFill at column 0) unless
// the line already has its margin. The line counts as having it only when the fill was really
// made: a count of 0, a suppressed region or a full buffer leave the bit as it was.
void InsertMarginFill(int16_t count) {
    ExportState* s = gExportState;
    if (count <= 0 || (s->modeFlags & kModeMarginGiven) != 0) return;  // no fill to make
    const int16_t before = s->outCount;
    InsertFill(kSpace, 0, count);
    if (s->outCount != before) s->modeFlags |= kModeMarginGiven;
}
