// The plain-text export's defaults, its packet dispatch and Close.
#include <array>
#include <cstring>

#include "common/stream_codes.h"
#include "plaincnv/export/export_ops.h"
#include "plaincnv/delimiter_strings.h"
#include "plaincnv/globals.h"

namespace {

// The 66 bytes that open every format-164 export: a mark, the prefix length (66, little-endian
// 32-bit) so that the text follows at offset 66, a few fixed header values and zero padding.
constexpr std::array<uint8_t, kDocumentPrefixSize> kDocumentPrefix = {
    0xFF, 'S',  'V',  'X',           // mark
    0x42, 0x00, 0x00, 0x00,          // 66: offset of the text
    0x01, 0x0A, 0x00, 0x01,          //
    0x00, 0x00, 0x00, 0x00,          //
    0xFB, 0xFF,                      // 0xFFFB
    0x05, 0x00,                      // 5
    0x32, 0x00,                      // 50
    // 44 zero bytes follow.
};

// Tab stops every 5 columns (600 units) from 600 to 23400, then one unset entry.
constexpr std::array<int16_t, kTabStopCount> MakeDefaultTabStops() {
    std::array<int16_t, kTabStopCount> stops{};
    for (int k = 0; k < kTabStopCount - 1; ++k) stops[k] = static_cast<int16_t>(600 * (k + 1));
    stops[kTabStopCount - 1] = -1;
    return stops;
}
constexpr std::array<int16_t, kTabStopCount> kDefaultTabStops = MakeDefaultTabStops();

// Export form bit of each format identifier that has one; every other identifier is laid-out
// plain text and sets none.
struct FormFlag {
    uint16_t formatId;
    uint8_t flag;
};
constexpr FormFlag kFormFlags[] = {
    {165, kFormatUnformatted},
    {163, kFormatDelimited},
    {164, kFormatDocument},
};

uint8_t FormFlagOf(uint16_t formatId) {
    for (const FormFlag& entry : kFormFlags)
        if (entry.formatId == formatId) return entry.flag;
    return 0;
}

// The 164 prefix goes through PutOutByte like any text, so it waits in outBuffer until the first
// flush and the first line is laid out as if it began at column 66.
void PutDocumentPrefix() {
    for (uint8_t b : kDocumentPrefix) PutOutByte(b);
}

// Adapters that give every packet class one handler shape.
uint16_t HandleTextRun(uint8_t, uint8_t) { return WriteTextRun(); }
uint16_t HandleControl(uint8_t code, uint8_t) { return WriteControl(code); }
uint16_t HandleSingleByte(uint8_t code, uint8_t) { return DoSingleByte(code); }
uint16_t HandleFixedLength(uint8_t code, uint8_t) { return DoFixedLength(code); }
uint16_t HandleDelimited(uint8_t, uint8_t subcode) { return HandleDelimitedCode(subcode); }

struct PacketClass {
    uint8_t first;
    uint8_t last;
    uint16_t (*handler)(uint8_t code, uint8_t subcode);
};

// Codes 0x0E to 0x7F belong to no class and are skipped. The delimited code, a variable-length
// function that delimited text sends behind every field, goes to its handler before the
// variable-length class: the action the function table gives it, without the table's search.
constexpr PacketClass kPacketClasses[] = {
    {stream::kTextRun, stream::kTextRun, HandleTextRun},
    {stream::kFirstControl, stream::kLastControl, HandleControl},
    {stream::kDelimitedCode, stream::kDelimitedCode, HandleDelimited},
    {stream::kFirstSingleByte, stream::kLastSingleByte, HandleSingleByte},
    {stream::kFirstFixedLength, stream::kLastFixedLength, HandleFixedLength},
    {stream::kFirstVariableLength, 0xFF, HandleVariableFunction},
};

}  // namespace

// True while the document prefix still stands at the front of outBuffer: format 164 and the
// buffer begins with the 66 prefix bytes. Derived from the buffer itself, so that the state
// block carries no mark of its own; no text of a line written after the prefix begins so.
bool DocumentPrefixBuffered() {
    const ExportState* state = gExportState;
    return (state->formatFlags & kFormatDocument) != 0 && state->outCount >= kDocumentPrefixSize &&
           std::memcmp(state->outBuffer, kDocumentPrefix.data(), kDocumentPrefixSize) == 0;
}

// Sets the defaults of the export form that toDir formatId selects. The block arrives
// zero-filled; only the fields named here are set.
void SetExportDefaults() {
    ExportState* state = gExportState;
    const uint8_t form = FormFlagOf(gExportContext->toDir->formatId);
    state->formatFlags |= form;
    if (form == kFormatDocument) PutDocumentPrefix();
    if (form == kFormatDelimited) CopyDelimiterStrings(state, gExportContext->settings);
    state->marginBase = 10;
    state->rightMargin = 10;
    state->pageWidth = 85;
    for (int k = 0; k < kTabStopCount; ++k) state->tabStops[k] = kDefaultTabStops[k];
}

// Hands one packet to the handler of its class and returns the handler's status. The three
// packets of every field of delimited text (its text run, the delimited code, the control code
// behind it) go to their handlers by direct calls, which the compiler can put in line; every
// other packet by the table.
uint16_t CVT_CALL ExportProcess(CvtContext* ctx) {
    BindExport(ctx);
    const uint8_t code = ctx->packet->code;
    const uint8_t subcode = ctx->packet->subcode;
    if (code == stream::kTextRun) return WriteTextRun();
    if (code == stream::kDelimitedCode) return HandleDelimitedCode(subcode);
    if (code >= stream::kFirstControl && code <= stream::kLastControl) return WriteControl(code);
    for (const PacketClass& cls : kPacketClasses)
        if (code >= cls.first && code <= cls.last) return cls.handler(code, subcode);
    return 0;
}

// Writes what is still buffered (its status is not reported), then releases the state and
// returns the release status.
uint16_t CVT_CALL ExportClose(CvtContext* ctx) {
    BindExport(ctx);
    FlushAtClose();
    return gExportServices.FreeState(ToStateField(ctx));
}
