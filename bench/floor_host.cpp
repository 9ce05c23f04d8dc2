// The floor: a trivial host that makes the calls a chained conversion makes and nothing else.
// The whole input is read into memory, the services are a few instructions each (no handle
// records, no accounting, no character model: MapChar passes values through), and the output
// is written in 1 MiB blocks. What cvthost costs above this is the host's own cost.
//
//   floor_host MODULE_FROM FORMAT_FROM MODULE_TO FORMAT_TO < input > output
//
// Built and run by bench/bench.py only; it is not part of the product.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/records.h"
#include "common/services.h"

namespace {

// Two driver modules run back to back here in one thread over shared globals. main fills gInput,
// points the service slots at the Floor functions, then has each module's init function set up its
// side of one shared context. The input side's Process takes its data through the read services,
// which advance gNext, and each packet it puts runs the output side's Process before the call
// returns. What the write services receive gathers in gOutput until Flush. The globals are never
// reset, so a process serves one conversion.
std::vector<uint8_t> gInput;
size_t gNext = 0;
uint8_t gOutput[1 << 20];
size_t gUsed = 0;

// An empty buffer is skipped, so a call with nothing pending is harmless. A short write ends the
// process with status 1, because the services have no other way to report it.
void Flush() {
    if (gUsed != 0 && fwrite(gOutput, 1, gUsed, stdout) != gUsed) std::exit(1);
    gUsed = 0;
}

uint16_t CVT_CALL FloorReadByte(uint32_t, uint8_t* byte) {
    if (gNext == gInput.size()) return 0x8001;
    *byte = gInput[gNext++];
    return 0;
}
uint16_t CVT_CALL FloorUnreadByte(uint32_t, uint8_t*) {
    // The byte passed in is ignored: it is still in gInput, so stepping back is enough. At least
    // one byte must have been read before.
    --gNext;
    return 0;
}
uint16_t CVT_CALL FloorReadWord(uint32_t, uint16_t* word) {
    // A single leftover byte gives 0x8005 and stays unread, while an exhausted input gives 0x8001.
    // Words are low byte first: 34 12 reads as 0x1234.
    if (gInput.size() - gNext < 2) return gNext == gInput.size() ? 0x8001 : 0x8005;
    *word = static_cast<uint16_t>(gInput[gNext] | gInput[gNext + 1] << 8);
    gNext += 2;
    return 0;
}
uint16_t CVT_CALL FloorWriteByte(uint32_t, uint32_t byte) {
    if (gUsed == sizeof gOutput) Flush();
    gOutput[gUsed++] = static_cast<uint8_t>(byte);
    return 0;
}
uint16_t CVT_CALL FloorWriteWord(uint32_t, uint32_t word) {
    // Both bytes must fit: with gUsed at 1048575 the sum is 1048577, so that block goes out one
    // byte short.
    if (gUsed + 2 > sizeof gOutput) Flush();
    gOutput[gUsed++] = static_cast<uint8_t>(word);
    gOutput[gUsed++] = static_cast<uint8_t>(word >> 8);
    return 0;
}
uint16_t CVT_CALL FloorAllocate(void* field, uint32_t size) {
    void* block = std::calloc(1, size);
    // field is the untyped address of a pointer, so the pointer is copied as bytes, whatever its
    // type or alignment.
    std::memcpy(field, &block, sizeof block);
    return 0;
}
uint16_t CVT_CALL FloorRelease(void* field) {
    void* block;
    std::memcpy(&block, field, sizeof block);
    std::free(block);
    return 0;
}
uint16_t CVT_CALL FloorClearMemory(void* memory, uint32_t count) {
    // Only the low 16 bits of count matter: 0x10004 clears 4 bytes.
    std::memset(memory, 0, count & 0xFFFF);
    return 0;
}
uint16_t CVT_CALL FloorPutPacket(CvtContext* ctx) { return ctx->toDir->Process(ctx); }
uint16_t CVT_CALL FloorMapChar(CvtContext*, uint32_t value) { return static_cast<uint16_t>(value); }
uint16_t CVT_CALL FloorWideStrLen(const uint16_t* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

using InitFn = uint16_t(CVT_CALL*)(CvtContext*);

InitFn Entry(const char* path, const char* name) {
    // RTLD_LOCAL keeps equal symbol names in the two modules apart. The handle is never closed, so
    // the returned entry stays valid.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* entry = module != nullptr ? dlsym(module, name) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "floor_host: %s: cannot load %s\n", path, name);
        std::exit(2);
    }
    return reinterpret_cast<InitFn>(entry);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: floor_host MODULE_FROM FORMAT_FROM MODULE_TO FORMAT_TO < in > out\n");
        return 2;
    }
    uint8_t block[1 << 16];
    for (ssize_t got; (got = read(0, block, sizeof block)) > 0;) gInput.insert(gInput.end(), block, block + got);

    static CvtContext ctx{};
    static CvtDirection fromDir{}, toDir{};
    static CvtSettings settings{};
    static CvtPacket packet{};
    static CvtServices services{};
    static uint8_t data[kPacketDataBytes + 256];
    static uint8_t mergeInfo[12], mergeRecord[32];
    uint8_t* record = mergeRecord;
    std::memcpy(mergeInfo + 8, &record, sizeof record);
    packet.data = data;
    ctx.packet = &packet;
    ctx.settings = &settings;
    ctx.fromDir = &fromDir;
    ctx.toDir = &toDir;
    ctx.services = &services;
    ctx.input = 1;
    ctx.output = 2;
    ctx.mergeInfo = mergeInfo;
    std::memcpy(settings.fieldDelimiter, ",", 1);
    std::memcpy(settings.recordDelimiter, "\r\n", 2);
    std::memcpy(settings.quoteString, "\"", 1);
    fromDir.formatId = static_cast<uint16_t>(std::atoi(argv[2]));
    toDir.formatId = static_cast<uint16_t>(std::atoi(argv[4]));
    fromDir.codePage = toDir.codePage = 1252;
    fromDir.lineWidth = 80 * 120;
    SetServiceSlot(&services, kSlotReadByte, &FloorReadByte);
    SetServiceSlot(&services, kSlotWriteByte, &FloorWriteByte);
    SetServiceSlot(&services, kSlotReadWord, &FloorReadWord);
    SetServiceSlot(&services, kSlotWriteWord, &FloorWriteWord);
    SetServiceSlot(&services, kSlotUnreadByte, &FloorUnreadByte);
    SetServiceSlot(&services, kSlotAllocBlock, &FloorAllocate);
    SetServiceSlot(&services, kSlotFreeBlock, &FloorRelease);
    SetServiceSlot(&services, kSlotClearMemory, &FloorClearMemory);
    SetServiceSlot(&services, kSlotPutPacket, &FloorPutPacket);
    SetServiceSlot(&services, kSlotMapCharOut, &FloorMapChar);
    SetServiceSlot(&services, kSlotMapCharIn, &FloorMapChar);
    SetServiceSlot(&services, kSlotAllocState, &FloorAllocate);
    SetServiceSlot(&services, kSlotFreeState, &FloorRelease);
    SetServiceSlot(&services, kSlotWideStrLen, &FloorWideStrLen);

    // The slots and format numbers must be set before this. If the first init fails, the second
    // module is not even loaded.
    if (Entry(argv[1], "FltrDrvrInitFr")(&ctx) != 0 || Entry(argv[3], "FltrDrvrInitTo")(&ctx) != 0) return 1;
    fromDir.Process(&ctx);
    fromDir.Close(&ctx);
    toDir.Close(&ctx);
    // This comes after toDir.Close, which may still write; otherwise the tail in gOutput would be
    // lost.
    Flush();
    return 0;
}
