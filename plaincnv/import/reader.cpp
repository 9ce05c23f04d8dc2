// The plain-text import: defaults by format, the read loop, control bytes and line ends, the
// pending text run in the host's packet, and the mapping of high bytes and double-byte pairs.
//
// The machine: Process reads the input one byte at a time through ReadByte. Each byte goes
// through the delimited filter (format 163 only) and then to the normal handling, which adds
// 16-bit values to the text run that is gathered directly in the data buffer of the context's
// packet. A full run (2040 values), and the pending run in front of every function or control
// packet, is handed to the host with PutPacket; after each send the used start of the data
// buffer is zeroed. The first non-zero status kept in the state (a host status or the end mark's
// 0x8229) ends Process once the current byte has been handled. The run still pending then is
// sent by Close.
#include "plaincnv/import/reader.h"

#include <cstring>

#include "common/format_ids.h"
#include "common/lead_bytes.h"
#include "common/stream_codes.h"
#include "plaincnv/delimiter_strings.h"
#include "plaincnv/globals.h"

namespace {

constexpr uint16_t kFullRunValues = 2040;  // a text run this long is sent before it grows
constexpr uint16_t kFunctionClearSize = 16;  // data bytes cleared after a non-text packet
constexpr int32_t kSoftReturnZone = 10;    // columns before the line width where returns go soft
constexpr uint16_t kTabExtraColumns = 4;   // a tab counts 5 columns: 1 for its value, 4 more

CvtPacket* Packet() { return gImportContext->packet; }
CvtDirection* FromDir() { return gImportContext->fromDir; }

// Printable bytes 0x20-0x7E are their own character values, in every code page.
bool IsPrintable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// Stores value at the end of the pending run, which has room for it, and counts its column.
void AppendValue(CvtPacket* packet, uint16_t value) {
    const uint16_t count = packet->count;
    std::memcpy(packet->data + 2 * count, &value, sizeof value);  // little-endian 16-bit value
    packet->count = static_cast<uint16_t>(count + 1);
    gImportState->column = static_cast<uint16_t>(gImportState->column + 1);
}

// The loop's common path: every byte that inLine marks, added to a run with room for it, the
// next byte read after each, with the value and column HandleByte gives it (such a byte is
// printable, and the delimited filter passes it on at once). The run's end is kept in a
// register; the run's count and the column are stored at the end, ReadByte being the only call
// meanwhile. Returns the status of the read that ended it, or 0 with the byte in *b that takes
// the road of calls (one not marked, or one that finds the run full).
uint16_t AddMarkedBytes(CvtContext* ctx, ReadByteFn read, uint32_t input, uint8_t* b, const uint8_t* inLine) {
    CvtPacket* const packet = ctx->packet;
    const uint16_t count = packet->count;
    if (count >= kFullRunValues) return 0;
    uint8_t* const data = packet->data;
    uint8_t* at = data + 2u * count;
    uint8_t* const full = data + 2u * kFullRunValues;
    uint16_t status = 0;
    // The byte is loaded once a step, for the table's test and then as the value stored.
    uint32_t value = *b;
    for (;;) {
        const uint16_t stored = static_cast<uint16_t>(value);
        std::memcpy(at, &stored, sizeof stored);  // little-endian 16-bit value
        at += 2;
        status = read(input, b);
        if (status != 0 || at == full) break;
        value = *b;
        if (inLine[value] == 0) break;
    }
    const uint16_t added = static_cast<uint16_t>(static_cast<size_t>(at - data) / 2 - count);
    packet->count = static_cast<uint16_t>(count + added);
    gImportState->column = static_cast<uint16_t>(gImportState->column + added);
    return status;
}

}  // namespace

uint16_t gLookAheadStatus = 0;

// Defaults by format: 163 takes the delimited strings from the settings; 166 turns on the
// soft-return zone; every other format keeps the zero-filled state.
void SetImportDefaults() {
    ImportState* state = gImportState;
    switch (FromDir()->formatId) {
    case kDelimitedFormat:
        state->importFlags |= kImportDelimited;
        CopyDelimiterStrings(state, gImportContext->settings);
        break;
    case kSoftReturnTextFormat:
        state->importFlags = kImportSoftReturnZone;
        break;
    default:
        break;
    }
}

// Hands the packet over and clears what it used: nothing before the first send of the
// conversion (clearSize starts at 0), 2 x count bytes after a text run (FlushText sets that),
// 16 bytes after every other packet. The data is cleared and count reset also when the host
// refuses the packet.
//
// No stop is lost. A send that succeeds never erases a status kept before it for the current
// byte (the CR look-ahead's end of input or failed step back, which a full run sent by the line
// end that follows would otherwise erase), so no stop is answered by carrying on. A send that
// the host refuses keeps its refusal, also over such a status: the end of the input is no
// reason to report data as delivered that the host did not take. The refusal also stands over
// a failed look-ahead of the delimited filter kept before it (gLookAheadStatus).
uint16_t SendPacket(uint8_t code, uint8_t subcode) {
    ImportState* state = gImportState;
    CvtPacket* packet = Packet();
    packet->code = code;
    packet->subcode = subcode;
    const uint16_t status = gImportServices.PutPacket(gImportContext);
    gImportServices.ClearMemory(packet->data, state->clearSize);
    packet->count = 0;
    state->clearSize = kFunctionClearSize;
    if (status != 0) {
        state->status = status;
        gLookAheadStatus = 0;
    }
    return status;
}

// Sends the pending run, if it holds any value; with count 0 nothing is sent.
uint16_t FlushText() {
    const uint16_t count = Packet()->count;
    if (count == 0) return 0;
    gImportState->clearSize = static_cast<uint16_t>(2 * count);
    return SendPacket(stream::kTextRun, 0x00);
}

// Appends at count, flushing first when the run already holds 2040 values. Every value counts
// one column: characters, a double-byte pair, tab, page break and returns alike.
void AddValue(uint16_t value) {
    if (Packet()->count >= kFullRunValues) FlushText();
    AppendValue(Packet(), value);
}

// A hard return, or a soft return when the soft-return zone is on and the line has reached the
// last 10 columns of the line width. The threshold is the width in whole columns (unsigned
// division) minus 10, in signed arithmetic wider than 16 bits: below 11 columns it is 0 or
// negative and every line end is soft.
void EndLine() {
    const uint16_t lineWidth = FromDir()->lineWidth;
    const int32_t threshold = static_cast<int32_t>(lineWidth / kUnitsPerColumn) - kSoftReturnZone;
    const int32_t column = gImportState->column;  // unsigned 16-bit, widened
    const bool soft = (gImportState->importFlags & kImportSoftReturnZone) != 0 && column >= threshold;
    AddValue(soft ? stream::kRunSoftReturn : stream::kRunHardReturn);
    gImportState->column = 0;
}

// Maps bytes of 0x7F and above, and the control bytes without a meaning of their own. A lead
// byte of the direction's code page takes the next input byte as its trail byte, whatever it
// is: the trail byte bypasses the delimited filter and the control handling, and the status of
// its read is not kept. When that read reports the end of the input (or any failure), nothing
// was read: the lead byte is mapped alone, as a single byte, so that it is neither dropped nor
// paired with a byte that does not exist, and the loop's next read reports the end again.
void MapHighChar(uint8_t b) {
    uint16_t code = b;
    if (IsImportLeadByte(FromDir()->codePage, b)) {
        uint8_t trail = 0;
        if (ReadInput(&trail) == 0) code = static_cast<uint16_t>(b * 256 + trail);
    }
    AddValue(gImportServices.MapCharIn(gImportContext, code));
}

// Control bytes. CR looks one byte ahead so that CR LF is one line end: a byte other than LF is
// stepped back over, and the step back's status is kept. When the look-ahead read itself
// reports the end of the input (or fails), nothing was read and there is nothing to step back
// over: its status is kept, the line end is still added, and Process returns the status once
// the CR has been handled.
void HandleControl(uint8_t b) {
    ImportState* state = gImportState;
    switch (b) {
    case 0x00:
        break;  // dropped, no column
    case 0x09:
        AddValue(stream::kRunTab);
        state->column = static_cast<uint16_t>(state->column + kTabExtraColumns);
        break;
    case 0x0A:
    case 0x0B:
        EndLine();
        break;
    case 0x0C:
        AddValue(stream::kRunHardPage);
        state->column = 0;
        break;
    case 0x0D: {
        uint8_t next = 0;
        state->status = ReadInput(&next);
        if (state->status == 0 && next != 0x0A) state->status = UnreadInput(&next);
        EndLine();
        break;
    }
    case 0x1A:
        if ((FromDir()->options & kOptionRawInput) != 0) {
            MapHighChar(b);
        } else {
            state->status = stream::kStatusEndMark;
        }
        break;
    default:
        MapHighChar(b);
        break;
    }
}

// Printable bytes 0x20-0x7E are their own character values and never pass through MapCharIn,
// in any code page.
void HandleByte(uint8_t b) {
    if (b < 0x20) {
        HandleControl(b);
    } else if (IsPrintable(b)) {
        AddValue(b);
    } else {
        MapHighChar(b);
    }
}

namespace {

// The lead-byte ranges of one code page, for the in-line test of the read loop: b is a lead
// byte when b - first < span for either range. A range that is not there has first 0x100 and
// span 0, which no byte meets.
struct LeadRanges {
    uint32_t page = 0x10000;  // the code page these ranges are for; none yet
    uint32_t first[2] = {0x100, 0x100};
    uint32_t span[2] = {0, 0};

    void For(uint16_t codePage) {
        page = codePage;
        int n = 0;
        first[0] = first[1] = 0x100;
        span[0] = span[1] = 0;
        for (const CvtLeadByteRange& range : kLeadByteRanges) {
            if (range.codePage != codePage || n == 2) continue;
            first[n] = range.first;
            span[n] = static_cast<uint32_t>(range.last - range.first + 1);
            ++n;
        }
    }
    // The same answer as IsImportLeadByte(codePage, b).
    bool Lead(uint16_t codePage, uint8_t b) {
        if (codePage != page) For(codePage);
        return static_cast<uint32_t>(b) - first[0] < span[0] || static_cast<uint32_t>(b) - first[1] < span[1];
    }
};

// What the mapping of a character of 0x7F and above needs, kept together so that the read loop
// passes one pointer: the context, the read service and input handle, the MapCharIn service and
// the lead-byte ranges of the last code page met.
struct HighCharacters {
    CvtContext* ctx;
    ReadByteFn read;
    uint32_t input;
    MapCharInFn map;
    LeadRanges lead;
};

// MapHighChar's work for a character of 0x7F and above that goes into a run with room for it:
// its value.
[[gnu::noinline]] uint16_t MapCharacter(HighCharacters* high, uint8_t byte) {
    CvtContext* const ctx = high->ctx;
    uint16_t code = byte;
    if (high->lead.Lead(ctx->fromDir->codePage, byte)) {
        uint8_t trail = 0;
        if (high->read(high->input, &trail) == 0) code = static_cast<uint16_t>(byte * 256 + trail);
    }
    return high->map(ctx, code);
}

// The read loop's common path for plain (not delimited) text: every byte that is a character,
// printable or of 0x7F and above, added to a run with room for it, with the same values, column
// and calls as HandleByte; the next byte read after each. The run's end is kept in a register
// while characters are added; the run's count and the column are stored before every other
// call than ReadByte (MapCharIn is given the context) and at the end. Returns the status of the
// read that ended it, or 0 with the byte in *b that HandleByte must take (a control byte, or a
// character that finds the run full).
uint16_t AddCharacters(CvtContext* ctx, ReadByteFn read, uint32_t input, uint8_t* b, HighCharacters* high) {
    ImportState* const state = gImportState;
    CvtPacket* const packet = ctx->packet;
    const uint16_t count = packet->count;
    if (count >= kFullRunValues) return 0;
    uint8_t* const data = packet->data;
    const uint16_t column = state->column;
    uint8_t* at = data + 2u * count;
    uint8_t* const full = data + 2u * kFullRunValues;
    // The count and column for the values added so far.
    const auto store = [&] {
        const uint16_t added = static_cast<uint16_t>(static_cast<size_t>(at - data) / 2 - count);
        packet->count = static_cast<uint16_t>(count + added);
        state->column = static_cast<uint16_t>(column + added);
    };
    uint16_t status = 0;
    for (;;) {
        const uint8_t byte = *b;
        uint16_t value = byte;
        if (!IsPrintable(byte)) {
            if (byte < 0x7F) break;
            store();
            value = MapCharacter(high, byte);
        }
        std::memcpy(at, &value, sizeof value);  // little-endian 16-bit value
        at += 2;
        status = read(input, b);
        if (status != 0 || at == full) break;
    }
    store();
    return status;
}

}  // namespace

// Sends the initial justification packet (not for delimited text, nor with the raw-input
// option), then reads to the first non-zero status and returns it; a failed look-ahead of the
// delimited filter is returned in its place (gLookAheadStatus). The run gathered since the last
// send stays in the packet for Close.
//
// The loop keeps the read service and the input handle in locals. Plain text goes through
// AddCharacters, which adds the characters in line. For delimited text a table marks the bytes
// that go in line before the delimited filter: printable, and none that the filter could take,
// which passes every other byte on at once without a look at the input; AddMarkedBytes adds a
// stretch of them, and a printable byte that the filter passes goes in line too. Both give the
// same values, column and calls as HandleByte, without its calls. A byte handled out of line
// may keep a stop in status, which the loop then ends on; a character added in line never does.
uint16_t CVT_CALL ImportProcess(CvtContext* ctx) {
    BindImport(ctx);
    ImportState* state = gImportState;
    const CvtDirection* dir = FromDir();
    if (dir->formatId != kDelimitedFormat && (dir->options & kOptionRawInput) == 0) {
        Packet()->data[0] = stream::kJustifyNone;
        SendPacket(stream::kFormatCode, stream::kJustificationSub);
        if (state->status != 0) return state->status;
    }
    gLookAheadStatus = 0;
    const ReadByteFn read = gImportServices.ReadByte;
    const uint32_t input = ctx->input;
    uint8_t b = 0;
    uint16_t status = read(input, &b);
    if ((state->importFlags & kImportDelimited) == 0) {
        HighCharacters high{ctx, read, input, gImportServices.MapCharIn, {}};
        while (status == 0) {
            status = AddCharacters(ctx, read, input, &b, &high);
            if (status != 0) break;
            HandleByte(b);
            status = state->status;
            if (status != 0) break;
            status = read(input, &b);
        }
    } else {
        uint8_t inLine[256];
        for (int v = 0; v < 256; ++v) inLine[v] = IsPrintable(static_cast<uint8_t>(v)) ? 1 : 0;
        ExcludeDelimiterBytes(inLine);
        while (status == 0) {
            if (inLine[b] != 0) {
                status = AddMarkedBytes(ctx, read, input, &b, inLine);
                if (status != 0) break;
            }
            if (CheckDelimiters(b) != 0xFF) {
                CvtPacket* packet = ctx->packet;
                if (IsPrintable(b) && packet->count < kFullRunValues) {
                    AppendValue(packet, b);
                    status = read(input, &b);
                    continue;
                }
                HandleByte(b);
            }
            status = state->status;
            if (status != 0) break;
            status = read(input, &b);
        }
    }
    state->status = gLookAheadStatus != 0 ? gLookAheadStatus : status;
    return state->status;
}

// Sends the pending run (its status is not reported), then releases the state and returns the
// release status.
uint16_t CVT_CALL ImportClose(CvtContext* ctx) {
    BindImport(ctx);
    FlushText();
    return gImportServices.FreeState(FromStateField(ctx));
}
