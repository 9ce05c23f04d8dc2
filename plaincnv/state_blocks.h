// plaincnv's two per-conversion state blocks and their flag bits, laid out byte for byte. The
// host allocates each block zero-filled at the size pinned here; the driver owns its contents
// from init to Close. Hosts and tests may read them through CvtContext fromState and toState.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Plain-text import (77 bytes).
struct ImportState {
    uint8_t importFlags;           // kImportDelimited, kImportSoftReturnZone, kImportInsideQuotes
    char quoteString[7];           // at most 6 bytes; the last byte stays 0
    char stripChars[21];           // bytes dropped from delimited input; last byte stays 0
    char fieldDelimiter[21];       // at most 20 bytes; last byte stays 0
    char recordDelimiter[21];      // at most 20 bytes; last byte stays 0
    uint16_t column;               // values added since the last line end, a tab counting 5
    uint16_t clearSize;            // packet data bytes that the next send clears
    uint16_t status;               // last kept host status, or the end-mark status; 0 while reading
};

constexpr uint8_t kImportDelimited = 0x01;       // format 163
constexpr uint8_t kImportSoftReturnZone = 0x02;  // format 166
constexpr uint8_t kImportInsideQuotes = 0x04;    // between an opening and a closing quote string

// Plain-text export (4272 bytes).
constexpr int kOutBufferSize = 4096;
constexpr int kTabStopCount = 40;

struct ExportState {
    uint8_t modeFlags;             // kMode* bits
    uint8_t formatFlags;           // kFormat* bits: the export form and the two skip bits
    uint8_t lineFlags;             // kLine* bits: layout pending for the current line
    uint8_t lineSpacing;           // line ends per hard return; 0 and 1 both mean one
    uint8_t indentLevel;           // indent in columns, added to leftMargin after soft returns
    uint8_t columnCount;           // text columns, divisor of the column-mode tab rule
    int16_t pageWidth;             // page width in characters
    int16_t leftMargin;            // left margin beyond marginBase, written as fill
    int16_t rightMargin;           // right margin in characters
    int16_t marginBase;            // the part of the left margin (at most 10) never written
    int16_t position;              // column x 120 where the last tab began
    int16_t outCount;              // bytes held in outBuffer
    int16_t column;                // bytes put on the current line since its last reset
    uint16_t regionCode;           // code of the open suppressed region, 0 when none
    uint16_t regionSubcode;        // subcode of the open suppressed region
    uint16_t lastChar;             // last value handled in a text run
    char quoteString[7];           // format 163 strings; the last byte of each stays 0
    char stripChars[21];
    char fieldDelimiter[21];
    char recordDelimiter[21];
    int16_t tabStops[kTabStopCount];  // 1/1200 inch from the text's left edge; -1 is unset
    uint8_t outBuffer[kOutBufferSize];  // output bytes not yet written
};

constexpr uint8_t kModeNeedsQuotes = 0x01;
constexpr uint8_t kModeFieldWritten = 0x02;
constexpr uint8_t kModeColumnMode = 0x04;
constexpr uint8_t kModeInRecords = 0x08;
constexpr uint8_t kModeSuppressed = 0x10;
constexpr uint8_t kModeRecordStart = 0x20;
constexpr uint8_t kModeSkipToRecordEnd = 0x40;
// Set by the layout when a margin fill is made in front of the current output line, so that
// the line carries its left margin once; cleared when a line end leaves the buffer. Set only by
// a fill of at least one byte, so a document without a left margin or indent never sees it.
constexpr uint8_t kModeMarginGiven = 0x80;

constexpr uint8_t kFormatUnformatted = 0x01;  // 165
constexpr uint8_t kFormatDelimited = 0x02;    // 163
constexpr uint8_t kFormatDocument = 0x04;     // 164
constexpr uint8_t kFormatSkipRecordEnd = 0x10;
constexpr uint8_t kFormatSkipFieldEnd = 0x20;

constexpr uint8_t kLineCentre = 0x01;
constexpr uint8_t kLineFlushRight = 0x02;
constexpr uint8_t kLineDotLeader = 0x04;
constexpr uint8_t kLineOnTabStop = 0x08;
// Two bits of the delimited export's own (format 163 only, so that no other form ever sees
// them; the layout code changes lineFlags only bit by bit and leaves them alone):
// the pending field went out in part (its buffer was full), so its delimiter and opening quote
// string are written and its end writes the rest;
constexpr uint8_t kLineFieldOpen = 0x40;
// the buffered text holds delimiters put there by the field and record ends 0xDC/0xDD; it is
// written as it stands, not as one field.
constexpr uint8_t kLineDelimitersInLine = 0x20;
constexpr int kDocumentPrefixSize = 66;  // bytes of the format-164 document prefix

#pragma pack(pop)

static_assert(sizeof(ImportState) == 77);
static_assert(offsetof(ImportState, importFlags) == 0);
static_assert(offsetof(ImportState, quoteString) == 1);
static_assert(offsetof(ImportState, stripChars) == 8);
static_assert(offsetof(ImportState, fieldDelimiter) == 29);
static_assert(offsetof(ImportState, recordDelimiter) == 50);
static_assert(offsetof(ImportState, column) == 71);
static_assert(offsetof(ImportState, clearSize) == 73);
static_assert(offsetof(ImportState, status) == 75);

static_assert(sizeof(ExportState) == 4272);
static_assert(offsetof(ExportState, modeFlags) == 0);
static_assert(offsetof(ExportState, formatFlags) == 1);
static_assert(offsetof(ExportState, lineFlags) == 2);
static_assert(offsetof(ExportState, lineSpacing) == 3);
static_assert(offsetof(ExportState, indentLevel) == 4);
static_assert(offsetof(ExportState, columnCount) == 5);
static_assert(offsetof(ExportState, pageWidth) == 6);
static_assert(offsetof(ExportState, leftMargin) == 8);
static_assert(offsetof(ExportState, rightMargin) == 10);
static_assert(offsetof(ExportState, marginBase) == 12);
static_assert(offsetof(ExportState, position) == 14);
static_assert(offsetof(ExportState, outCount) == 16);
static_assert(offsetof(ExportState, column) == 18);
static_assert(offsetof(ExportState, regionCode) == 20);
static_assert(offsetof(ExportState, regionSubcode) == 22);
static_assert(offsetof(ExportState, lastChar) == 24);
static_assert(offsetof(ExportState, quoteString) == 26);
static_assert(offsetof(ExportState, stripChars) == 33);
static_assert(offsetof(ExportState, fieldDelimiter) == 54);
static_assert(offsetof(ExportState, recordDelimiter) == 75);
static_assert(offsetof(ExportState, tabStops) == 96);
static_assert(offsetof(ExportState, outBuffer) == 176);

// Sizes requested from the host's allocation service.
constexpr uint32_t kImportStateSize = sizeof(ImportState);
constexpr uint32_t kExportStateSize = sizeof(ExportState);
