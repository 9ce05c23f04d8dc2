// The word tables of the Scriva text-only format for both directions: what the import makes of
// each control word, and which word the export writes for each packet. Used by import.cpp,
// export.cpp and by the tests that hold the two directions' tables against each other.
#pragma once

#include <cstdint>

#include "common/stream_codes.h"

namespace scriva {

// The high byte of the first class of control words; words whose high byte is below it are
// characters.
constexpr uint8_t kFirstControlClass = 0xF9;

// The high byte of an attribute word; its low byte is twice the attribute number, plus 1 for off.
constexpr uint8_t kAttributeWordHigh = 0xFE;

// The word the export writes for in-run value 0xFF08 (tab): the left tab without leader.
constexpr uint16_t kTabWord = 0xFC45;

// ---- Import ----

// Words of high byte 0xF9 that become in-run values; every other 0xF9xx word is skipped. The
// hard-page word is read as the hard page that the export writes it for, so that a page break
// survives a round trip through the format.
struct InRunWord {
    uint16_t word;   // word read from the file
    uint16_t value;  // in-run value added to the text run
};
constexpr InRunWord kInRunWords[] = {
    {0xF909, stream::kRunTab},
    {0xF90A, stream::kRunHardReturn},
    {0xF90C, stream::kRunHardPage},
    {0xF90D, stream::kRunSoftReturn},
};

// Words of high byte 0xFB that become single-byte functions; every other 0xFBxx word is skipped.
struct FunctionWord {
    uint16_t word;  // word read from the file
    uint8_t code;   // single-byte function sent for it
};
constexpr FunctionWord kFunctionWords[] = {
    {0xFB02, stream::kSpaceFunction},
    {0xFB03, stream::kSoftHyphen},
    {0xFB05, stream::kHyphen},
    {0xFB07, stream::kFunction93},
};

// Words of high byte 0xFC that become a tab (0xC1) or an indent (0xC2) with one data byte.
// 0xFC3A and 0xFC43 lie inside the range and are not listed: they are skipped like every
// other 0xFCxx word outside it.
struct TabIndentWord {
    uint16_t word;  // word read from the file
    uint8_t code;   // fixed-length function sent for it
    uint8_t data;   // its data byte 0
};
constexpr TabIndentWord kTabIndentWords[] = {
    {0xFC39, stream::kTab, 0x80},    {0xFC3B, stream::kTab, 0x00},
    {0xFC3C, stream::kIndent, 0x00}, {0xFC3D, stream::kIndent, 0x01},
    {0xFC3E, stream::kTab, 0xE0},    {0xFC3F, stream::kTab, 0xC0},
    {0xFC40, stream::kTab, 0xC8},    {0xFC41, stream::kTab, 0x60},
    {0xFC42, stream::kTab, 0x48},    {0xFC44, stream::kTab, 0x40},
    {0xFC45, stream::kTab, 0x02},    {0xFC46, stream::kTab, 0xCA},
    {0xFC47, stream::kTab, 0x4A},    {0xFC48, stream::kTab, 0x42},
    {0xFC49, stream::kTab, 0x10},    {0xFC4A, stream::kTab, 0xF0},
    {0xFC4B, stream::kTab, 0xD8},    {0xFC4C, stream::kTab, 0x70},
    {0xFC4D, stream::kTab, 0x58},    {0xFC4E, stream::kTab, 0x50},
    {0xFC4F, stream::kTab, 0x12},    {0xFC50, stream::kTab, 0xDA},
    {0xFC51, stream::kTab, 0x5A},    {0xFC52, stream::kTab, 0x52},
};

// The entry of kTabIndentWords for a word, or nullptr.
constexpr const TabIndentWord* FindTabIndentWord(uint16_t word) {
    for (const TabIndentWord& entry : kTabIndentWords) {
        if (entry.word == word) return &entry;
    }
    return nullptr;
}

// ---- Export ----

// Control codes and single-byte functions that are written as one word, searched in order;
// the first entry whose code matches wins.
struct FunctionWordEntry {
    uint8_t code;   // packet code
    uint16_t word;  // word written for it
};
constexpr FunctionWordEntry kFunctionWordTable[] = {
    {stream::kHardReturn, 0xF90A},
    {stream::kControl0B, 0x0020},
    {stream::kHardPage, 0xF90C},
    {stream::kSoftReturn, 0xF90D},
    {stream::kFunction93, 0xFB07},
    {stream::kFunction94, 0xFB07},
    {stream::kFunction95, 0xFB07},
    {stream::kSpaceFunction, 0xFB02},
    {stream::kHyphen, 0xFB05},
    {stream::kHyphenAtLineEnd, 0xFB05},
    {stream::kHyphenAtLineEndAB, 0xFB05},
    {stream::kSoftHyphen, 0xFB03},
    {stream::kSoftHyphenAtLineEnd, 0xFB03},
    {stream::kSoftHyphenAtLineEndAE, 0xFB03},
};
static_assert(sizeof kFunctionWordTable / sizeof kFunctionWordTable[0] == 14);

// The entry of kFunctionWordTable for a code, or nullptr.
constexpr const FunctionWordEntry* FindFunctionWord(uint8_t code) {
    for (const FunctionWordEntry& entry : kFunctionWordTable) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// Tab words by the tab data byte d. A row is chosen by d AND kTabRowMask (bits 7, 6, 5, 3); its
// column by bit 1 and bit 4 (TabWordColumn). Bits 0 and 2 are never looked at. Masked values
// without a row (0x08, 0x20, 0x28, 0x88, 0xA0, 0xA8, 0xE8) have no word.
constexpr uint8_t kTabRowMask = 0xE8;
constexpr uint8_t kTabColumnBit1 = 0x02;
constexpr uint8_t kTabColumnBit4 = 0x10;

struct TabWordRow {
    uint8_t masked;     // d AND kTabRowMask
    uint16_t words[4];  // by column: bit 1 clear/bit 4 clear, clear/set, set/clear, set/set
};
constexpr TabWordRow kTabWordRows[] = {
    {0x00, {0xFC3B, 0xFC49, 0xFC45, 0xFC4F}},
    {0x40, {0xFC44, 0xFC4E, 0xFC48, 0xFC52}},
    {0x48, {0xFC42, 0xFC4D, 0xFC47, 0xFC51}},
    {0x60, {0xFC41, 0xFC41, 0xFC41, 0xFC41}},
    {0x68, {0xFC41, 0xFC41, 0xFC41, 0xFC41}},
    {0x80, {0xFC39, 0xFC39, 0xFC39, 0xFC39}},
    {0xC0, {0xFC3F, 0xFC3F, 0xFC3F, 0xFC3F}},
    {0xC8, {0xFC40, 0xFC4B, 0xFC46, 0xFC50}},
    {0xE0, {0xFC3E, 0xFC3E, 0xFC3E, 0xFC3E}},
};

// The column of a tab data byte within its row.
constexpr int TabWordColumn(uint8_t data) {
    return ((data & kTabColumnBit1) != 0 ? 2 : 0) + ((data & kTabColumnBit4) != 0 ? 1 : 0);
}

// The tab word for a tab data byte; false when its row writes nothing.
constexpr bool FindTabWord(uint8_t data, uint16_t* word) {
    const uint8_t masked = data & kTabRowMask;
    for (const TabWordRow& row : kTabWordRows) {
        if (row.masked == masked) {
            *word = row.words[TabWordColumn(data)];
            return true;
        }
    }
    return false;
}

// Indent words: bit 0 of the indent data byte picks one; the other bits are ignored.
constexpr uint16_t kIndentWord = 0xFC3C;
constexpr uint16_t kIndentWordBit0 = 0xFC3D;

// Attribute numbers above this one are written as kFallbackAttribute.
constexpr uint8_t kLastAttribute = 17;
constexpr uint8_t kFallbackAttribute = 15;

}  // namespace scriva
