// The records that a driver shares with its conversion host, byte for byte.
// The host fills and owns all of them; a driver writes only the two callback slots of its direction
// and, on import, the packet. Used by both drivers, the reference host and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/abi.h"

struct CvtContext;
struct CvtServices;

// Process and Close callbacks, installed by the init entry points.
using CvtCallback = uint16_t(CVT_CALL*)(CvtContext* ctx);

#pragma pack(push, 1)

// The data buffer that the host owes with every packet, and the values of a text run that it
// holds: no driver reads or writes packet data past these bounds, whatever count or the data
// itself say.
constexpr uint16_t kPacketDataBytes = 4096;
constexpr uint16_t kMaxTextRunValues = kPacketDataBytes / 2;

// One unit of the document stream.
struct CvtPacket {
    uint8_t code;     // packet code; its range decides the class
    uint8_t subcode;  // function within a variable-length code
    uint16_t count;   // 16-bit values in a text run; 0 in function packets
    uint8_t* data;    // host buffer: run values or function data bytes
};

// One per direction of a context.
struct CvtDirection {
    uint8_t hostReserved0[4];  // not used by the drivers
    CvtCallback Process;       // written by the driver's init entry point
    CvtCallback Close;         // written by the driver's init entry point
    uint8_t hostReserved1[4];  // not used by the drivers
    uint16_t formatId;         // format identifier of this conversion
    uint8_t options;           // bit 0x04: no initial justification, 0x1A is a character
    uint8_t hostReserved2;     // not used by the drivers
    uint16_t codePage;         // code page of the foreign file
    uint16_t lineWidth;        // line width in 1/1200 inch
};

// User settings and the date; read-only for the drivers.
struct CvtSettings {
    uint8_t hostReserved0[2];      // not used by the drivers
    uint16_t year;                 // four-digit year
    uint8_t shortYear;             // year within the century
    uint8_t month;                 // 1-12
    uint8_t day;                   // day of the month
    uint8_t weekday;               // 1-7
    uint8_t hour;                  // 0-23
    uint8_t minute;                // 0-59
    uint8_t hostReserved1;         // not used by the drivers
    const uint16_t* monthNames[12];   // month m at byte 7 + 4m; zero-terminated 16-bit strings
    const uint16_t* weekdayNames[7];  // weekday w at byte 55 + 4w
    uint8_t hostReserved2[32];     // not used by the drivers
    char fieldDelimiter[20];       // byte strings, zero-terminated when shorter than the field
    uint8_t hostReserved3;
    char recordDelimiter[20];
    uint8_t hostReserved4;
    char stripChars[20];
    uint8_t hostReserved5;
    char quoteString[6];
};

// The per-conversion context, the only argument of every entry point and callback.
struct CvtContext {
    uint8_t hostReserved0[2];  // not used by the drivers
    CvtPacket* packet;         // current packet: filled by the import, by the host on export
    CvtSettings* settings;     // settings record
    CvtDirection* fromDir;     // import direction
    CvtDirection* toDir;       // export direction
    CvtServices* services;     // service table
    uint32_t input;            // opaque input stream handle
    uint32_t output;           // opaque output stream handle
    void* fromState;           // import state block, written by the allocation service
    void* toState;             // export state block, written by the allocation service
    void* mergeInfo;           // host record; see MergeFlags() in the export
};

#pragma pack(pop)

static_assert(sizeof(CvtPacket) == 8);
static_assert(offsetof(CvtPacket, code) == 0);
static_assert(offsetof(CvtPacket, subcode) == 1);
static_assert(offsetof(CvtPacket, count) == 2);
static_assert(offsetof(CvtPacket, data) == 4);

static_assert(sizeof(CvtDirection) == 0x18);
static_assert(offsetof(CvtDirection, Process) == 0x04);
static_assert(offsetof(CvtDirection, Close) == 0x08);
static_assert(offsetof(CvtDirection, formatId) == 0x10);
static_assert(offsetof(CvtDirection, options) == 0x12);
static_assert(offsetof(CvtDirection, codePage) == 0x14);
static_assert(offsetof(CvtDirection, lineWidth) == 0x16);

static_assert(sizeof(CvtSettings) == 188);
static_assert(offsetof(CvtSettings, year) == 2);
static_assert(offsetof(CvtSettings, shortYear) == 4);
static_assert(offsetof(CvtSettings, month) == 5);
static_assert(offsetof(CvtSettings, day) == 6);
static_assert(offsetof(CvtSettings, weekday) == 7);
static_assert(offsetof(CvtSettings, hour) == 8);
static_assert(offsetof(CvtSettings, minute) == 9);
static_assert(offsetof(CvtSettings, monthNames) == 11);
static_assert(offsetof(CvtSettings, weekdayNames) == 59);
static_assert(offsetof(CvtSettings, fieldDelimiter) == 119);
static_assert(offsetof(CvtSettings, recordDelimiter) == 140);
static_assert(offsetof(CvtSettings, stripChars) == 161);
static_assert(offsetof(CvtSettings, quoteString) == 182);

static_assert(sizeof(CvtContext) == 0x2A);
static_assert(offsetof(CvtContext, packet) == 0x02);
static_assert(offsetof(CvtContext, settings) == 0x06);
static_assert(offsetof(CvtContext, fromDir) == 0x0A);
static_assert(offsetof(CvtContext, toDir) == 0x0E);
static_assert(offsetof(CvtContext, services) == 0x12);
static_assert(offsetof(CvtContext, input) == 0x16);
static_assert(offsetof(CvtContext, output) == 0x1A);
static_assert(offsetof(CvtContext, fromState) == 0x1E);
static_assert(offsetof(CvtContext, toState) == 0x22);
static_assert(offsetof(CvtContext, mergeInfo) == 0x26);

// Address of a state field of the context, as the plain byte address that the allocation and
// release services take (the field itself is packed and may be unaligned).
inline void* FromStateField(CvtContext* ctx) {
    return reinterpret_cast<uint8_t*>(ctx) + offsetof(CvtContext, fromState);
}
inline void* ToStateField(CvtContext* ctx) {
    return reinterpret_cast<uint8_t*>(ctx) + offsetof(CvtContext, toState);
}

// The mergeInfo chain: the pointer at byte 8 of the first record leads to a second record
// whose byte 0x1C holds the merge flags read by the delimited export.
constexpr size_t kMergeInfoLinkOffset = 8;
constexpr size_t kMergeFlagsOffset = 0x1C;

// Options bit of CvtDirection: no initial justification packet; 0x1A is a character.
constexpr uint8_t kOptionRawInput = 0x04;

// Units of 1/1200 inch in one plain-text column: line widths, margins, tab stops and page
// widths travel in these units, and the plain-text driver lays text out in columns.
constexpr uint16_t kUnitsPerColumn = 120;
