// Text runs, character values and the three line ends.
//
// A line end puts its end bytes into the buffer and flushes, so that FinishLine lays the whole
// line out before it is written; returns then start the next line with its margin fill. The
// export form decides the bytes:
//   laid out (160, ...): CR LF, form feed; 165: CR LF, a space for a soft return, form feed, no
//   fill; 163: the field's line end (LF or CR when that alone is the record delimiter, else
//   CR LF) kept in the buffer, a space, nothing; 164: LF, LF, LF.
#include "common/stream_codes.h"
#include "plaincnv/export/export_ops.h"
#include "plaincnv/export/packet_data.h"
#include "plaincnv/export/text_bytes.h"
#include "plaincnv/globals.h"

using namespace stream;

namespace {

constexpr uint16_t kSoftReturnBarrier = 0x2400;  // lastChar from here up: soft returns do nothing

bool IsForm(uint8_t flag) { return (gExportState->formatFlags & flag) != 0; }

// In-run values that stand for a control code.
struct RunControl {
    uint16_t value;
    uint8_t code;
};
constexpr RunControl kRunControls[] = {
    {kRunHardReturn, kHardReturn},
    {kRunValue05, kControl0B},
    {kRunHardPage, kHardPage},
    {kRunSoftReturn, kSoftReturn},
};

// Control codes and their line-end operations; 0x01 to 0x09 have none.
struct ControlOperation {
    uint8_t code;
    uint16_t (*operation)();
};
constexpr ControlOperation kControlOperations[] = {
    {kHardReturn, WriteHardReturn},
    {kControl0B, WriteSoftReturn},
    {kHardPage, WriteHardPage},
    {kSoftReturn, WriteSoftReturn},
};

// Set-4 characters written as ASCII quotes without the host's mapping.
struct QuoteChar {
    uint8_t lo;
    uint8_t out;
};
constexpr QuoteChar kSet4Quotes[] = {{0x1F, '"'}, {0x20, '"'}, {0x1B, '\''}, {0x1C, '\''}};

// An in-run tab: a tab byte in format 165, otherwise spaces up to the next tab stop, appended at
// the line's real column. In format 163 a tab is part of the field's text: the tab byte, which
// quotes the field so that a tab-separated file still reads it back as one field; no stop is
// looked up and the line advances by one column.
uint16_t WriteRunTab() {
    ExportState* state = gExportState;
    if (IsForm(kFormatUnformatted)) return PutOutByte(kTabByte);
    if (IsForm(kFormatDelimited)) return WriteFieldTab();
    const int16_t n = TabFill();
    InsertFill(kSpace, state->column, n);
    return 0;
}

// The bytes of a line end inside a delimited field: the record delimiter's own byte when it is
// LF or CR alone, so that the field keeps the file's line ends; CR LF for every other delimiter
// (CR left out in the document form). Returns the status of the last byte.
uint16_t PutFieldLineEnd() {
    const char* record = gExportState->recordDelimiter;
    const uint8_t only = static_cast<uint8_t>(record[0]);
    if ((only == kLineFeed || only == kCarriageReturn) && record[1] == 0) return PutOutByte(only);
    if (!IsForm(kFormatDocument)) PutOutByte(kCarriageReturn);
    return PutOutByte(kLineFeed);
}

// A hard return in format 163 appends its line end to the pending field, which then needs quotes
// like every byte but a digit, so that it reads back as one field and not as two records. On an
// empty buffer it writes nothing unless evenWhenEmpty: the control code 0x0A that the delimited
// import sends behind each field end adds nothing, while a line end inside the text of a field
// (an in-run hard return) is kept also where it begins the field. The line's counters reset.
uint16_t EndFieldLine(bool evenWhenEmpty) {
    ExportState* state = gExportState;
    uint16_t status = 0;
    if (state->outCount != 0 || evenWhenEmpty) {
        status = PutFieldLineEnd();
        state->modeFlags |= kModeNeedsQuotes;
    }
    state->indentLevel = 0;
    state->position = 0;
    state->column = 0;
    return status;
}

uint16_t WriteRunValue(uint16_t v) {
    if (v < kFirstInRunValue) return WriteCharValue(v);
    if (v == kRunTab) return WriteRunTab();
    if (v == kRunHardReturn && IsForm(kFormatDelimited)) return EndFieldLine(true);
    for (const RunControl& entry : kRunControls)
        if (entry.value == v) return WriteControl(entry.code);
    return 0;
}

// The output code of a character value outside format 164: set 0 unmapped, the set-4 quotes as
// ASCII quotes, every other set through the host's MapCharOut.
uint16_t OutputCode(uint16_t v) {
    const uint8_t hi = static_cast<uint8_t>(v / 256);
    const uint8_t lo = static_cast<uint8_t>(v % 256);
    if (hi == 0) return lo;
    if (hi == 4)
        for (const QuoteChar& quote : kSet4Quotes)
            if (quote.lo == lo) return quote.out;
    return gExportServices.MapCharOut(gExportContext, v);
}

// The margin fill that a line end puts in front of a line: leftMargin plus extra columns, in
// 16 bits, so that a margin wider than 255 columns is written whole.
int16_t MarginFill(int extra) {
    return static_cast<int16_t>(gExportState->leftMargin + extra);
}

// The character writes of the printable set-0 values (0x20-0x7E) from values[from] on, in line,
// where they need no call: such a value is its own output code in every form, and while output
// is not suppressed and the buffer has room each is put as WriteCharValue and PutOutByte put it
// (status 0), column and all, lastChar taking it; in format 163 a value other than a digit
// marks the field for quotes. Stops at the first other value, or where the buffer is full, and
// returns its index (count when every value was put): that value must take the road of calls.
int PutPrintableRun(ExportState* state, const uint8_t* values, int from, int count) {
    if ((state->modeFlags & kModeSuppressed) != 0) return from;
    const int16_t outCount = state->outCount;
    const int room = kOutBufferSize - outCount;
    const int end = room <= 0 ? from : (count - from < room ? count : from + room);
    uint8_t* out = state->outBuffer + outCount;
    // Digits first, until the first value that is not one; the rest is put without the test.
    bool notDigit = false;
    int i = from;
    for (; i < end; ++i) {
        const uint16_t v = ReadU16(values + 2 * i);
        if (v < kSpace || v > 0x7E) break;
        *out++ = static_cast<uint8_t>(v);
        if (v < '0' || v > '9') {
            notDigit = true;
            ++i;
            break;
        }
    }
    for (; i < end; ++i) {
        const uint16_t v = ReadU16(values + 2 * i);
        if (v < kSpace || v > 0x7E) break;
        *out++ = static_cast<uint8_t>(v);
    }
    const int put = i - from;
    if (put == 0) return from;
    state->outCount = static_cast<int16_t>(outCount + put);
    state->column = static_cast<int16_t>(state->column + put);
    state->lastChar = ReadU16(values + 2 * (i - 1));
    if ((state->formatFlags & kFormatDelimited) != 0 && notDigit) state->modeFlags |= kModeNeedsQuotes;
    return i;
}

}  // namespace

// A tab inside a delimited field: the tab byte at the line's column, which quotes the field.
// position takes the column where the tab began, as for every tab.
uint16_t WriteFieldTab() {
    ExportState* state = gExportState;
    state->position = static_cast<int16_t>(state->column * kUnitsPerColumn);
    const uint16_t status = PutOutByte(kTabByte);
    state->modeFlags |= kModeNeedsQuotes;
    return status;
}

// Writes the values of the packet's text run in order, ending at the first nonzero status.
// lastChar takes each value handled, so that a soft return after an in-run value or a character
// of set 0x24 and above writes nothing. After a soft return 0xFF07 it takes the value that
// follows in the run; when 0xFF07 ends the run it keeps 0xFF07 itself, an in-run value, so that a
// soft return right after the run writes nothing either. A run holds at most the 2048 values that
// the host's buffer has room for: a larger count is read as 2048.
//
// The printable values at the run's start (a whole field of delimited text, most often) are put
// here; the rest of the run, from the first value that takes the road of calls, out of line, so
// that a run of printable values needs no registers saved for that road.
namespace {

[[gnu::noinline]] uint16_t WriteRunFrom(const CvtPacket* packet, ExportState* state, int i, int count) {
    uint16_t status = 0;
    for (;;) {
        const uint16_t v = ReadU16(packet->data + 2 * i);
        status = WriteRunValue(v);
        uint16_t last = v;
        if (v == kRunSoftReturn && i + 1 < count) last = ReadU16(packet->data + 2 * (i + 1));
        gExportState->lastChar = last;
        if (++i >= count || status != 0) break;
        i = PutPrintableRun(state, packet->data, i, count);
        if (i == count) break;
    }
    return status;
}

}  // namespace

uint16_t WriteTextRun() {
    const CvtPacket* packet = gExportContext->packet;
    ExportState* state = gExportState;
    const int count = packet->count < kMaxTextRunValues ? packet->count : kMaxTextRunValues;
    if (count == 0) return 0;
    const int i = PutPrintableRun(state, packet->data, 0, count);
    if (i == count) return 0;
    return WriteRunFrom(packet, state, i, count);
}

// Writes one character value. Format 164 writes set 0 as its byte and any other set as 0xC0, the
// character, the set, 0xC0. The other forms write the output code (two bytes, high byte first,
// from 256 up), never the end-of-file byte 0x1A, and in format 163 mark the field for quotes
// unless the code is a digit.
uint16_t WriteCharValue(uint16_t v) {
    const uint8_t hi = static_cast<uint8_t>(v / 256);
    const uint8_t lo = static_cast<uint8_t>(v % 256);
    if (IsForm(kFormatDocument)) {
        if (hi == 0) return PutOutByte(lo);
        PutOutByte(0xC0);
        PutOutByte(lo);
        PutOutByte(hi);
        return PutOutByte(0xC0);
    }
    uint16_t d = OutputCode(v);
    if (d == kEndOfFileByte) d = kSpace;
    if (d >= 256) PutOutByte(static_cast<uint8_t>(d / 256));
    const uint16_t status = PutOutByte(static_cast<uint8_t>(d % 256));
    if (IsForm(kFormatDelimited) && (d < '0' || d > '9'))
        gExportState->modeFlags |= kModeNeedsQuotes;
    return status;
}

// Runs the line-end operation of a control code; codes without one write nothing.
uint16_t WriteControl(uint8_t code) {
    for (const ControlOperation& entry : kControlOperations)
        if (entry.code == code) return entry.operation();
    return 0;
}

// Ends the line. Format 163 only appends the field's line end to a non-empty buffer. The other
// forms append the line end and lineSpacing - 1 further CR LF, flush, and (but in 165) start the
// next line with leftMargin spaces that column does not count. Returns the status of the last
// line-end byte in 163, of the flush otherwise.
uint16_t WriteHardReturn() {
    ExportState* state = gExportState;
    if (IsForm(kFormatDelimited)) return EndFieldLine(false);
    if (!IsForm(kFormatDocument)) PutOutByte(kCarriageReturn);
    PutOutByte(kLineFeed);
    for (int extra = 1; extra < state->lineSpacing; ++extra) {
        PutOutByte(kCarriageReturn);
        PutOutByte(kLineFeed);
    }
    const uint16_t status = FlushOutput();
    if (!IsForm(kFormatUnformatted)) InsertMarginFill(MarginFill(0));
    state->indentLevel = 0;
    state->position = 0;
    state->column = 0;
    return status;
}

// Breaks the line, unless the last run value was 0x2400 or above. Formats 165 and 163 write a
// space and report 0; the others append the line end, flush, and start the next line with
// leftMargin + indentLevel spaces counted in column, reporting the flush's status.
uint16_t WriteSoftReturn() {
    ExportState* state = gExportState;
    if (state->lastChar >= kSoftReturnBarrier) return 0;
    if (IsForm(kFormatUnformatted) || IsForm(kFormatDelimited)) {
        PutOutByte(kSpace);
        return 0;
    }
    if (!IsForm(kFormatDocument)) PutOutByte(kCarriageReturn);
    PutOutByte(kLineFeed);
    const uint16_t status = FlushOutput();
    state->column = 0;
    InsertMarginFill(MarginFill(state->indentLevel));
    return status;
}

// Ends the page: nothing in format 163; otherwise a form feed (LF in 164), the margin fill in
// front of the whole line (not in 165), and a flush whose status is returned. position and
// indentLevel carry on; the next line starts with no fill.
uint16_t WriteHardPage() {
    ExportState* state = gExportState;
    if (IsForm(kFormatDelimited)) return 0;
    PutOutByte(IsForm(kFormatDocument) ? kLineFeed : kFormFeed);
    if (!IsForm(kFormatUnformatted)) InsertMarginFill(MarginFill(state->indentLevel));
    const uint16_t status = FlushOutput();
    state->column = 0;
    return status;
}
