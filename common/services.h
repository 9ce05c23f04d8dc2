// The host's service table: slot offsets, function types and one typed wrapper per service.
// These wrappers are the only place where a slot is cast to a function type.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/abi.h"
#include "common/records.h"

// Byte offsets of the slots in CvtServices.
constexpr uint32_t kSlotReadByte = 0x18;
constexpr uint32_t kSlotWriteByte = 0x1C;
constexpr uint32_t kSlotReadWord = 0x28;
constexpr uint32_t kSlotWriteWord = 0x2C;
constexpr uint32_t kSlotUnreadByte = 0x30;
constexpr uint32_t kSlotAllocBlock = 0x40;
constexpr uint32_t kSlotFreeBlock = 0x44;
constexpr uint32_t kSlotClearMemory = 0x48;
constexpr uint32_t kSlotPutPacket = 0x54;
constexpr uint32_t kSlotMapCharOut = 0x7C;
constexpr uint32_t kSlotMapCharIn = 0x80;
constexpr uint32_t kSlotAllocState = 0x8C;
constexpr uint32_t kSlotFreeState = 0x90;
constexpr uint32_t kSlotWideStrLen = 0xB4;

// The table as the host lays it out: 32-bit slots, the last one used at 0xB4.
constexpr uint32_t kServiceTableSize = 0xB8;

#pragma pack(push, 1)
struct CvtServices {
    void* slots[kServiceTableSize / 4];
};
#pragma pack(pop)
static_assert(sizeof(CvtServices) == kServiceTableSize);

// Function types of the services. Narrow arguments travel in the low bits of a 32-bit slot;
// drivers look only at the low 16 bits of a result.
using ReadByteFn = uint16_t(CVT_CALL*)(uint32_t input, uint8_t* byte);
using WriteByteFn = uint16_t(CVT_CALL*)(uint32_t output, uint32_t byte);
using ReadWordFn = uint16_t(CVT_CALL*)(uint32_t input, uint16_t* word);
using WriteWordFn = uint16_t(CVT_CALL*)(uint32_t output, uint32_t word);
using UnreadByteFn = uint16_t(CVT_CALL*)(uint32_t input, uint8_t* byte);
using AllocBlockFn = uint16_t(CVT_CALL*)(void* stateField, uint32_t size);
using FreeBlockFn = uint16_t(CVT_CALL*)(void* stateField);
using ClearMemoryFn = uint16_t(CVT_CALL*)(void* memory, uint32_t count);
using PutPacketFn = uint16_t(CVT_CALL*)(CvtContext* ctx);
using MapCharOutFn = uint16_t(CVT_CALL*)(CvtContext* ctx, uint32_t value);
using MapCharInFn = uint16_t(CVT_CALL*)(CvtContext* ctx, uint32_t code);
using AllocStateFn = uint16_t(CVT_CALL*)(void* stateField, uint32_t size);
using FreeStateFn = uint16_t(CVT_CALL*)(void* stateField);
using WideStrLenFn = uint16_t(CVT_CALL*)(const uint16_t* string);

// Reads the function pointer of one slot.
template <typename Fn>
inline Fn ServiceSlot(const CvtServices* services, uint32_t offset) {
    Fn fn;
    std::memcpy(&fn, reinterpret_cast<const uint8_t*>(services) + offset, sizeof fn);
    return fn;
}

// Stores a function pointer into one slot (the host's side of the table).
template <typename Fn>
inline void SetServiceSlot(CvtServices* services, uint32_t offset, Fn fn) {
    std::memcpy(reinterpret_cast<uint8_t*>(services) + offset, &fn, sizeof fn);
}

// Slot getters, one per service, for callers that keep copies of the pointers.
inline ReadByteFn ReadByteSlot(const CvtServices* s) { return ServiceSlot<ReadByteFn>(s, kSlotReadByte); }
inline WriteByteFn WriteByteSlot(const CvtServices* s) { return ServiceSlot<WriteByteFn>(s, kSlotWriteByte); }
inline ReadWordFn ReadWordSlot(const CvtServices* s) { return ServiceSlot<ReadWordFn>(s, kSlotReadWord); }
inline WriteWordFn WriteWordSlot(const CvtServices* s) { return ServiceSlot<WriteWordFn>(s, kSlotWriteWord); }
inline UnreadByteFn UnreadByteSlot(const CvtServices* s) { return ServiceSlot<UnreadByteFn>(s, kSlotUnreadByte); }
inline AllocBlockFn AllocBlockSlot(const CvtServices* s) { return ServiceSlot<AllocBlockFn>(s, kSlotAllocBlock); }
inline FreeBlockFn FreeBlockSlot(const CvtServices* s) { return ServiceSlot<FreeBlockFn>(s, kSlotFreeBlock); }
inline ClearMemoryFn ClearMemorySlot(const CvtServices* s) { return ServiceSlot<ClearMemoryFn>(s, kSlotClearMemory); }
inline PutPacketFn PutPacketSlot(const CvtServices* s) { return ServiceSlot<PutPacketFn>(s, kSlotPutPacket); }
inline MapCharOutFn MapCharOutSlot(const CvtServices* s) { return ServiceSlot<MapCharOutFn>(s, kSlotMapCharOut); }
inline MapCharInFn MapCharInSlot(const CvtServices* s) { return ServiceSlot<MapCharInFn>(s, kSlotMapCharIn); }
inline AllocStateFn AllocStateSlot(const CvtServices* s) { return ServiceSlot<AllocStateFn>(s, kSlotAllocState); }
inline FreeStateFn FreeStateSlot(const CvtServices* s) { return ServiceSlot<FreeStateFn>(s, kSlotFreeState); }
inline WideStrLenFn WideStrLenSlot(const CvtServices* s) { return ServiceSlot<WideStrLenFn>(s, kSlotWideStrLen); }

// Wrappers that call a service through the context's table, named as the services.
inline uint16_t ReadByte(CvtContext* ctx, uint8_t* byte) { return ReadByteSlot(ctx->services)(ctx->input, byte); }
inline uint16_t WriteByte(CvtContext* ctx, uint8_t byte) { return WriteByteSlot(ctx->services)(ctx->output, byte); }
inline uint16_t ReadWord(CvtContext* ctx, uint16_t* word) { return ReadWordSlot(ctx->services)(ctx->input, word); }
inline uint16_t WriteWord(CvtContext* ctx, uint16_t word) { return WriteWordSlot(ctx->services)(ctx->output, word); }
inline uint16_t UnreadByte(CvtContext* ctx, uint8_t* byte) { return UnreadByteSlot(ctx->services)(ctx->input, byte); }
inline uint16_t AllocBlock(CvtContext* ctx, void* field, uint32_t size) { return AllocBlockSlot(ctx->services)(field, size); }
inline void FreeBlock(CvtContext* ctx, void* field) { FreeBlockSlot(ctx->services)(field); }
inline void ClearMemory(CvtContext* ctx, void* memory, uint16_t count) { ClearMemorySlot(ctx->services)(memory, count); }
inline uint16_t PutPacket(CvtContext* ctx) { return PutPacketSlot(ctx->services)(ctx); }
