// Variable-length functions: the dispatch table and the format settings (margins, tab set,
// justification, page width, columns, line spacing), suppressed regions, the two strings of
// character values and the byte 0x02. The date and the field and record functions are handed
// to their own writers.
#include "common/stream_codes.h"
#include "plaincnv/export/export_ops.h"
#include "plaincnv/export/packet_data.h"
#include "plaincnv/globals.h"

using namespace stream;

namespace {

constexpr int16_t kUnsetTabStop = -1;        // 0xFFFF
constexpr int16_t kFullMarginBase = 10;      // the largest part of the left margin never written
constexpr uint16_t kTabRuleA = 0xFFFF;       // tab-set position rule A; any other value is rule B
constexpr int16_t kTabStopLimit = 30600;     // kept tab positions lie in 0 to 30599
constexpr uint16_t kLineSpacingUnit = 200;   // line spacing per line end

// Writes the zero-terminated string of character values at a data offset; a failed write does
// not stop it. The status is that of the last write, 0 for an empty string. The scan stays in
// the host's data buffer: a string that reaches its end without a zero value ends with the last
// whole value inside it.
uint16_t WriteValueString(int offset) {
    const uint8_t* data = PacketData();
    uint16_t status = 0;
    for (int at = offset; at + 2 <= kPacketDataBytes; at += 2) {
        const uint16_t v = ReadU16(data + at);
        if (v == 0) break;
        status = WriteCharValue(v);
    }
    return status;
}

// --- Actions of the dispatch table ----------------------------------------------------------

uint16_t Margins(uint8_t, uint8_t) {
    SetMargins();
    return 0;
}

uint16_t TabSet(uint8_t, uint8_t) {
    SetTabStops();
    return 0;
}

uint16_t Justification(uint8_t, uint8_t) {
    SetJustification();
    return 0;
}

uint16_t PageWidth(uint8_t, uint8_t) {
    SetPageWidth();
    return 0;
}

uint16_t Columns(uint8_t, uint8_t) {
    gExportState->columnCount = PacketData()[0] & 0x1F;
    return 0;
}

uint16_t SkipBits(uint8_t, uint8_t) {
    gExportState->formatFlags |= kFormatSkipRecordEnd | kFormatSkipFieldEnd;
    return 0;
}

// A region function: toggles the region with the packet's own code and subcode.
uint16_t Region(uint8_t code, uint8_t subcode) {
    ToggleRegion(code, subcode);
    return 0;
}

// Region function 0xD7/0x04 is no region function when its data byte 0 is 0x20.
uint16_t RegionUnlessSpace(uint8_t code, uint8_t subcode) {
    if (PacketData()[0] != 0x20) ToggleRegion(code, subcode);
    return 0;
}

uint16_t StringAt65(uint8_t, uint8_t) { return WriteValueString(65); }
uint16_t StringAt1(uint8_t, uint8_t) { return WriteValueString(1); }

uint16_t Date(uint8_t, uint8_t) {
    WriteDate();
    return 0;
}

uint16_t Byte02(uint8_t, uint8_t) { return PutOutByte(0x02); }
uint16_t FieldEnd(uint8_t, uint8_t) { return WriteFieldEnd(); }
uint16_t RecordEnd(uint8_t, uint8_t) { return WriteRecordEnd(); }
uint16_t RecordsEnd(uint8_t, uint8_t) { return EndRecords(); }
uint16_t PageEnd(uint8_t, uint8_t) { return WriteHardPage(); }
uint16_t Delimited(uint8_t, uint8_t subcode) { return HandleDelimitedCode(subcode); }

// Line ends per hard return: the low 8 bits of the spacing divided by 200.
uint16_t LineSpacing(uint8_t, uint8_t) {
    gExportState->lineSpacing = static_cast<uint8_t>(ReadU16(PacketData() + 2) / kLineSpacingUnit);
    return 0;
}

constexpr int16_t kAnySubcode = -1;

struct VariableFunction {
    uint8_t code;
    int16_t subcode;  // kAnySubcode: every subcode of the code
    uint16_t (*action)(uint8_t code, uint8_t subcode);
};

// The complete table: a pair that it does not list does nothing and returns 0.
constexpr VariableFunction kVariableFunctions[] = {
    {kFormatCode, kMarginsSub, Margins},
    {kFormatCode, kTabSetSub, TabSet},
    {kFormatCode, kJustificationSub, Justification},
    {kFormatCode, kPageWidthSub, PageWidth},
    {kColumnsCode, kColumnsSub, Columns},
    {kColumnsCode, kSkipBitsSub, SkipBits},
    {kRegionD5, kAnySubcode, Region},
    {kRegionD6, kAnySubcode, Region},
    {kCodeD7, kRegionD7Sub, RegionUnlessSpace},
    {kCodeD7, kStringD7Sub, StringAt65},
    {kCodeD8, kDateSub, Date},
    {kCodeD8, kStringD8Sub, StringAt1},
    {kCodeD8, kByte02Sub, Byte02},
    {kCodeD9, kRegionD9Sub, Region},
    {kRegionDA, kAnySubcode, Region},
    {kMergeCodeDC, kFieldEndSub, FieldEnd},
    {kMergeCodeDC, kRecordEndSub, RecordEnd},
    {kMergeCodeDC, kEndOfRecordsSub, RecordsEnd},
    {kMergeCodeDC, kPageEndSub, PageEnd},
    {kMergeCodeDD, kFieldEndSub, FieldEnd},
    {kMergeCodeDD, kRecordEndSub, RecordEnd},
    {kMergeCodeDD, kEndOfRecordsSub, RecordsEnd},
    {kMergeCodeDD, kPageEndSub, PageEnd},
    {kDelimitedCode, kAnySubcode, Delimited},
    {kCodeFC, kRegionFCSub, Region},
    {kCodeFD, kLineSpacingSub, LineSpacing},
    {kCodeFD, kRegionFDSub, Region},
};

// Page widths that a narrower page snaps up to; a width beyond the last is used as it is.
constexpr int16_t kSnapWidths[] = {85, 110, 140};

struct JustificationBits {
    uint8_t set;
    uint8_t clear;
};

// Justification values 0 to 3; a value above 3 changes neither bit.
constexpr JustificationBits kJustificationBits[] = {
    {0, kLineCentre | kLineFlushRight},
    {0, kLineCentre | kLineFlushRight},
    {kLineCentre, kLineFlushRight},
    {kLineFlushRight, kLineCentre},
};

}  // namespace

uint16_t HandleVariableFunction(uint8_t code, uint8_t subcode) {
    for (const VariableFunction& entry : kVariableFunctions) {
        if (entry.code == code && (entry.subcode == kAnySubcode || entry.subcode == subcode)) {
            return entry.action(code, subcode);
        }
    }
    return 0;
}

// Opens the suppressed region of (code, subcode) when none is open, closes it when the same
// pair comes again; any other pair inside an open region neither nests nor closes it. Pending
// centring, flush right and dot leader are dropped in every case.
void ToggleRegion(uint8_t code, uint8_t subcode) {
    ExportState* s = gExportState;
    if (s->regionCode == 0 && s->regionSubcode == 0) {
        s->regionCode = code;
        s->regionSubcode = subcode;
        s->modeFlags ^= kModeSuppressed;
    } else if (s->regionCode == code && s->regionSubcode == subcode) {
        s->regionCode = 0;
        s->regionSubcode = 0;
        s->modeFlags ^= kModeSuppressed;
    }
    s->lineFlags &= static_cast<uint8_t>(~(kLineCentre | kLineFlushRight | kLineDotLeader));
}

// The margins in columns. The first 10 columns of the left margin (fewer when it is narrower)
// are marginBase, which is never written; only the part beyond it becomes leading spaces. At an
// empty buffer the current line begins with the new margin and indent at once, unless the line
// already carries its margin.
void SetMargins() {
    ExportState* s = gExportState;
    const uint8_t* data = PacketData();
    s->marginBase = kFullMarginBase;
    const int16_t left = static_cast<int16_t>(ReadU16(data) / kUnitsPerColumn);
    if (left < kFullMarginBase) {
        s->marginBase = left;
        s->leftMargin = 0;
    } else {
        s->leftMargin = static_cast<int16_t>(left - kFullMarginBase);
    }
    s->rightMargin = static_cast<int16_t>(ReadU16(data + 2) / kUnitsPerColumn);
    if (s->outCount == 0) InsertMarginFill(static_cast<int16_t>(s->leftMargin + s->indentLevel));
}

// Converts the 40 positions of a tab set to positions from the text's left edge, keeps those in
// 0 to 30599 packed to the front in input order, keeps empty entries where they stand among
// them, and sets the rest of the table to empty.
void SetTabStops() {
    ExportState* s = gExportState;
    const uint8_t* data = PacketData();
    const bool ruleA = ReadU16(data + 100) == kTabRuleA;
    const int16_t base = static_cast<int16_t>(kUnitsPerColumn * s->marginBase);
    int j = 0;
    for (int i = 0; i < kTabStopCount; ++i) {
        const int16_t t = static_cast<int16_t>(ReadU16(data + 2 * i));
        if (t == kUnsetTabStop) {
            s->tabStops[j++] = kUnsetTabStop;
            continue;
        }
        int16_t kept;
        if (ruleA) {
            kept = t > base + 60 ? static_cast<int16_t>(t - 60 - base) : static_cast<int16_t>(t - 60);
        } else {
            kept = static_cast<int16_t>(t - kUnitsPerColumn * (s->leftMargin + s->marginBase));
        }
        s->tabStops[j] = kept;
        if (kept >= 0 && kept < kTabStopLimit) ++j;
    }
    for (; j < kTabStopCount; ++j) s->tabStops[j] = kUnsetTabStop;
}

// Lays out and writes what is buffered under the justification in force until now, then sets
// the justification of the lines that follow.
void SetJustification() {
    ExportState* s = gExportState;
    FlushOutput();
    s->lineFlags &= static_cast<uint8_t>(~kLineOnTabStop);
    const uint8_t value = PacketData()[0];
    if (value < sizeof kJustificationBits / sizeof kJustificationBits[0]) {
        const JustificationBits& bits = kJustificationBits[value];
        s->lineFlags = static_cast<uint8_t>((s->lineFlags & ~bits.clear) | bits.set);
    }
}

// The page width in columns, snapped up to 85, 110 or 140; only a width beyond 140 is used
// as it is.
void SetPageWidth() {
    const int16_t w = static_cast<int16_t>(ReadU16(PacketData() + 2) / kUnitsPerColumn);
    int16_t width = w;
    for (int16_t snap : kSnapWidths) {
        if (w <= snap) {
            width = snap;
            break;
        }
    }
    gExportState->pageWidth = width;
}
