// The Scriva text-only import: 16-bit words into the document stream.
//
// One Process call reads the whole file word by word. Characters gather in the host's packet
// buffer as one pending text run; control words become in-run values inside that run, or
// single-byte and fixed-length functions. A function first sends the pending run (FlushText),
// is then written into the packet and marked pending, and the read loop sends it right after
// the mapping returns. Every send is followed by ClearMemory over the bytes the packet used
// (clearSize), so that the next packet starts from a zeroed buffer and count 0. The import
// never writes the packet's subcode: it keeps whatever the host put there.
#include <cstring>

#include "common/stream_codes.h"
#include "scrivatext/globals.h"
#include "scrivatext/word_tables.h"

namespace {

constexpr uint16_t kRunCapacity = 2048;        // values of a full text run
constexpr uint16_t kRunClearSize = 4096;       // bytes a full text run may use
constexpr uint16_t kTabIndentClearSize = 5;    // bytes cleared after a tab or indent
constexpr uint16_t kAttributeClearSize = 1;    // bytes cleared after an attribute

constexpr uint16_t kPresetValues[] = {0x002E, 0x002C, 1200, 1200, 1200, 1200};
constexpr uint8_t kPreset48Value = 1;

CvtPacket* CurrentPacket() { return gImportContext->packet; }

bool FlagSet(uint8_t flag) { return (gImportState->importFlags & flag) != 0; }
void SetFlag(uint8_t flag) { gImportState->importFlags |= flag; }
void ClearFlag(uint8_t flag) { gImportState->importFlags &= static_cast<uint8_t>(~flag); }

// Hands the packet to the host; then, whatever it answered, clears clearSize data bytes and
// resets clearSize and count. Returns the PutPacket status.
uint16_t SendPacket() {
    CvtContext* ctx = gImportContext;
    const uint16_t status = PutPacket(ctx);
    ClearMemory(ctx, CurrentPacket()->data, gImportState->clearSize);
    gImportState->clearSize = 0;
    CurrentPacket()->count = 0;
    return status;
}

// Sends the pending text run, if there is one; 0 when nothing was pending.
uint16_t FlushText() {
    if (!FlagSet(kScrivaRunPending)) return 0;
    gImportState->clearSize = kRunClearSize;
    const uint16_t status = SendPacket();
    ClearFlag(kScrivaRunPending);
    return status;
}

// Appends one value to the pending text run. A full run is sent here first and stays pending
// with the new value as its first; the value is stored even when that send failed, and the
// send's status is returned.
uint16_t AddValue(uint16_t value) {
    CvtContext* ctx = gImportContext;
    CvtPacket* packet = CurrentPacket();
    uint16_t status = 0;
    if (FlagSet(kScrivaRunPending) && packet->count >= kRunCapacity) {
        status = PutPacket(ctx);
        ClearMemory(ctx, packet->data, kRunClearSize);
        packet->count = 0;
    }
    if (!FlagSet(kScrivaRunPending)) {
        SetFlag(kScrivaRunPending);
        packet->code = stream::kTextRun;
    }
    std::memcpy(packet->data + 2u * packet->count, &value, sizeof value);
    packet->count = static_cast<uint16_t>(packet->count + 1);
    return status;
}

// The first steps of every function mapping: the pending run goes out first (on failure
// nothing is prepared), then the packet takes the function's code and is marked pending.
// The caller writes the data byte and clearSize.
uint16_t PrepareFunction(uint8_t code) {
    const uint16_t status = FlushText();
    if (status != 0) return status;
    SetFlag(kScrivaFunctionPending);
    CurrentPacket()->code = code;
    return 0;
}

// Words of high byte below 0xF9: the word itself as a character value.
uint16_t MapCharacter(uint16_t word) { return AddValue(word); }

// Words of high byte 0xF9: the three mapped ones become in-run values; the rest are skipped.
uint16_t MapInRunWord(uint16_t word) {
    for (const scriva::InRunWord& entry : scriva::kInRunWords) {
        if (entry.word == word) return AddValue(entry.value);
    }
    return 0;
}

// Words of high byte 0xFB: the four mapped ones become single-byte functions, which have no
// data, so nothing is cleared after them.
uint16_t MapFunctionWord(uint16_t word) {
    for (const scriva::FunctionWord& entry : scriva::kFunctionWords) {
        if (entry.word == word) return PrepareFunction(entry.code);
    }
    return 0;
}

// Words of high byte 0xFC: the tab and indent table; unlisted words are skipped.
uint16_t MapTabIndentWord(uint16_t word) {
    const scriva::TabIndentWord* entry = scriva::FindTabIndentWord(word);
    if (entry == nullptr) return 0;
    const uint16_t status = PrepareFunction(entry->code);
    if (status != 0) return status;
    CurrentPacket()->data[0] = entry->data;
    gImportState->clearSize = kTabIndentClearSize;
    return 0;
}

// Words of high byte 0xFE: attribute nn >> 1 on when bit 0 of nn is clear, off when set.
uint16_t MapAttributeWord(uint16_t word) {
    const uint8_t low = static_cast<uint8_t>(word & 0xFF);
    const uint8_t code = (low & 0x01) != 0 ? stream::kAttributeOff : stream::kAttributeOn;
    const uint16_t status = PrepareFunction(code);
    if (status != 0) return status;
    CurrentPacket()->data[0] = static_cast<uint8_t>(low >> 1);
    gImportState->clearSize = kAttributeClearSize;
    return 0;
}

// Words of high byte 0xFA, 0xFD and 0xFF carry nothing.
uint16_t MapNothing(uint16_t) { return 0; }

using MapFn = uint16_t (*)(uint16_t word);

// The mappings of the control classes, indexed by high byte - 0xF9.
constexpr MapFn kControlMappings[] = {
    MapInRunWord,      // 0xF9
    MapNothing,        // 0xFA
    MapFunctionWord,   // 0xFB
    MapTabIndentWord,  // 0xFC
    MapNothing,        // 0xFD
    MapAttributeWord,  // 0xFE
    MapNothing,        // 0xFF
};
static_assert(sizeof kControlMappings / sizeof kControlMappings[0] ==
              0x100 - scriva::kFirstControlClass);

// Hands a word to the mapping of its class.
uint16_t MapWord(uint16_t word) {
    const uint8_t high = static_cast<uint8_t>(word >> 8);
    if (high < scriva::kFirstControlClass) return MapCharacter(word);
    return kControlMappings[high - scriva::kFirstControlClass](word);
}

// Reads the whole file. A failed mapping returns at once and leaves a pending run unsent; at
// the end of input (or a read error) the pending run is sent, that send's status is dropped,
// and the read status is returned. A failed function send leaves functionPending set.
uint16_t ReadLoop() {
    for (;;) {
        uint16_t word = 0;
        const uint16_t readStatus = ReadWord(gImportContext, &word);
        if (readStatus != 0) {
            FlushText();
            return readStatus;
        }
        uint16_t status = MapWord(word);
        if (status != 0) return status;
        if (FlagSet(kScrivaFunctionPending)) {
            status = SendPacket();
            if (status != 0) return status;
            ClearFlag(kScrivaFunctionPending);
        }
    }
}

}  // namespace

// Values for the host in the zero-filled block; nothing in the driver reads them again.
void SetImportPresets() {
    uint8_t* block = reinterpret_cast<uint8_t*>(gImportState);
    std::memcpy(block + offsetof(ScrivaImportState, presets), kPresetValues, sizeof kPresetValues);
    gImportState->preset48 = kPreset48Value;
}

uint16_t CVT_CALL ImportProcess(CvtContext* ctx) {
    gImportContext = ctx;
    gImportState = static_cast<ScrivaImportState*>(ctx->fromState);
    ctx->packet->count = 0;
    return ReadLoop();
}

// Releases the state; the last run went out in Process. Always 0, whatever FreeBlock says.
uint16_t CVT_CALL ImportClose(CvtContext* ctx) {
    gImportContext = ctx;
    FreeBlock(ctx, FromStateField(ctx));
    return 0;
}
