// The Scriva text-only export: the document stream as 16-bit words.
//
// Each Process call translates one packet into zero, one or a few words and writes them at
// once: words through WriteWord, attribute words as two WriteByte calls (low byte, then 0xFE).
// Nothing is kept between packets and nothing is buffered. The first failing write ends the
// packet, and its status is returned unchanged.
#include <cstring>

#include "common/stream_codes.h"
#include "scrivatext/globals.h"
#include "scrivatext/word_tables.h"

namespace {

uint16_t PutWord(uint16_t word) { return WriteWord(gExportContext, word); }

uint16_t PutByte(uint8_t byte) { return WriteByte(gExportContext, byte); }

// The two bytes of attribute n's word; numbers above 17 are written as attribute 15. The
// second byte is written only when the first succeeded.
uint16_t WriteAttribute(uint8_t n, bool off) {
    const uint8_t number = n <= scriva::kLastAttribute ? n : scriva::kFallbackAttribute;
    const uint8_t low = static_cast<uint8_t>(2 * number + (off ? 1 : 0));
    const uint16_t status = PutByte(low);
    if (status != 0) return status;
    return PutByte(scriva::kAttributeWordHigh);
}

const CvtPacket* CurrentPacket() { return gExportContext->packet; }

uint8_t DataByte0() { return CurrentPacket()->data[0]; }

// One value of a text run: characters of sets 0x00-0x7F as they are, attribute values as
// attribute words, the in-run returns, page break and 0xFF05 as their control codes' words,
// the tab as the tab word. Every other value writes nothing.
uint16_t WriteRunValue(uint16_t value) {
    if (value < 0x8000) return PutWord(value);
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    const uint8_t low = static_cast<uint8_t>(value & 0xFF);
    if (high == (stream::kRunAttributeOn >> 8)) return WriteAttribute(low, false);
    if (high == (stream::kRunAttributeOff >> 8)) return WriteAttribute(low, true);
    if (value >= stream::kRunHardReturn && value <= stream::kRunSoftReturn) {
        const uint8_t code = static_cast<uint8_t>(stream::kHardReturn + (value - stream::kRunHardReturn));
        return PutWord(scriva::FindFunctionWord(code)->word);
    }
    if (value == stream::kRunTab) return PutWord(scriva::kTabWord);
    return 0;
}

// A text run, value by value; stops at the first failing value. A run holds at most the 2048
// values that the host's buffer has room for: a larger count is read as 2048. The WriteWord
// service and the output handle are taken once for the run, and the values are walked by
// pointer to the run's end; a character of sets 0x00-0x7F is written with them in line, every
// other value through WriteRunValue.
uint16_t WriteTextRun() {
    const CvtPacket* packet = CurrentPacket();
    const WriteWordFn write = WriteWordSlot(gExportContext->services);
    const uint32_t output = gExportContext->output;
    const uint16_t count = packet->count < kMaxTextRunValues ? packet->count : kMaxTextRunValues;
    const uint8_t* at = packet->data;
    const uint8_t* const end = at + 2u * count;
    for (; at != end; at += 2) {
        uint16_t value;
        std::memcpy(&value, at, sizeof value);
        const uint16_t status = value < 0x8000 ? write(output, value) : WriteRunValue(value);
        if (status != 0) return status;
    }
    return 0;
}

// Control codes and single-byte functions: the word of the function-word table, if any.
uint16_t WriteFunctionWord(uint8_t code) {
    const scriva::FunctionWordEntry* entry = scriva::FindFunctionWord(code);
    if (entry == nullptr) return 0;
    return PutWord(entry->word);
}

uint16_t WriteTab() {
    uint16_t word = 0;
    if (!scriva::FindTabWord(DataByte0(), &word)) return 0;
    return PutWord(word);
}

uint16_t WriteIndent() {
    return PutWord((DataByte0() & 0x01) != 0 ? scriva::kIndentWordBit0 : scriva::kIndentWord);
}

uint16_t WriteAttributeOn() { return WriteAttribute(DataByte0(), false); }

uint16_t WriteAttributeOff() { return WriteAttribute(DataByte0(), true); }

uint16_t WriteNothing() { return 0; }

using FixedHandler = uint16_t (*)();

// Fixed-length functions 0xC1-0xC7, indexed by code - 0xC1.
constexpr FixedHandler kFixedHandlers[] = {
    WriteTab,           // 0xC1 tab
    WriteIndent,        // 0xC2 indent
    WriteAttributeOn,   // 0xC3 attribute on
    WriteAttributeOff,  // 0xC4 attribute off
    WriteNothing,       // 0xC5
    WriteNothing,       // 0xC6 indent end
    WriteNothing,       // 0xC7 special character
};
constexpr uint8_t kFirstFixedHandled = stream::kTab;
constexpr uint8_t kLastFixedHandled = 0xC7;
static_assert(sizeof kFixedHandlers / sizeof kFixedHandlers[0] ==
              kLastFixedHandled - kFirstFixedHandled + 1);

}  // namespace

// Translates the packet in the context. Codes 0x01-0xC0 share the function-word table;
// 0xC8-0xFF (variable-length functions among them) write nothing.
uint16_t CVT_CALL ExportProcess(CvtContext* ctx) {
    gExportContext = ctx;
    gExportState = static_cast<ScrivaExportState*>(ctx->toState);
    const uint8_t code = CurrentPacket()->code;
    if (code == stream::kTextRun) return WriteTextRun();
    if (code < kFirstFixedHandled) return WriteFunctionWord(code);
    if (code <= kLastFixedHandled) return kFixedHandlers[code - kFirstFixedHandled]();
    return 0;
}

// Releases the state. Always 0, whatever FreeBlock says.
uint16_t CVT_CALL ExportClose(CvtContext* ctx) {
    gExportContext = ctx;
    FreeBlock(ctx, ToStateField(ctx));
    return 0;
}
