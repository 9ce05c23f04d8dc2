// scrivatext's two per-conversion state blocks, laid out byte for byte. The host allocates each
// block zero-filled at the size pinned here; the driver owns its contents from init to Close.
// Hosts and tests may read them through CvtContext fromState and toState.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Scriva text-only import (331 bytes). The presets are for the host; the driver never reads them.
struct ScrivaImportState {
    uint8_t reserved0[0x32];
    uint16_t presets[6];           // 0x002E, 0x002C, 1200, 1200, 1200, 1200
    uint8_t reserved1[2];
    uint16_t clearSize;            // packet data bytes that the next send clears
    uint8_t importFlags;           // kScrivaFunctionPending, kScrivaRunPending
    uint8_t reserved2[5];
    uint8_t preset48;              // 1
    uint8_t reserved3[331 - 0x49];
};

constexpr uint8_t kScrivaFunctionPending = 0x01;
constexpr uint8_t kScrivaRunPending = 0x02;

// Scriva text-only export (1 byte, set to 0 at init and never read).
struct ScrivaExportState {
    uint8_t unused;
};

#pragma pack(pop)

static_assert(sizeof(ScrivaImportState) == 331);
static_assert(offsetof(ScrivaImportState, presets) == 0x32);
static_assert(sizeof(ScrivaImportState::presets) == 12);  // u16 presets at 0x32, 0x34, ..., 0x3C
static_assert(offsetof(ScrivaImportState, clearSize) == 0x40);
static_assert(offsetof(ScrivaImportState, importFlags) == 0x42);
static_assert(offsetof(ScrivaImportState, preset48) == 0x48);

static_assert(sizeof(ScrivaExportState) == 1);

// Sizes requested from the host's allocation service.
constexpr uint32_t kScrivaImportStateSize = sizeof(ScrivaImportState);
constexpr uint32_t kScrivaExportStateSize = sizeof(ScrivaExportState);
