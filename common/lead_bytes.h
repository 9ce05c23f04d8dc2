// The lead bytes by which the plain-text import splits each double-byte code page into
// characters. The host writes into such a page only codes that the import reads back whole, so
// both take them from here.
#pragma once

#include <cstdint>

// Lead-byte ranges of the double-byte code pages, inclusive. A code page may have two ranges;
// one that is not listed has no lead bytes. 949 is the Unified Hangul Code: its syllables
// outside the older KS X 1001 set have lead bytes from 0x81 up, so its range begins there.
struct CvtLeadByteRange {
    uint16_t codePage;
    uint8_t first;
    uint8_t last;
};
constexpr CvtLeadByteRange kLeadByteRanges[] = {
    {932, 0x81, 0x9F}, {932, 0xE0, 0xFC},
    {934, 0xA1, 0xFE},
    {936, 0x80, 0xFF},
    {938, 0x81, 0xFE}, {949, 0x81, 0xFE}, {950, 0x81, 0xFE},
};

constexpr uint16_t kFirstDoubleBytePage = 932;
constexpr uint16_t kLastDoubleBytePage = 950;

// True when the import reads byte b of the code page as the first of a pair. Every code page
// with lead bytes lies between 932 and 950: any other page is answered without a look at the
// table.
constexpr bool IsImportLeadByte(uint16_t codePage, uint8_t b) {
    if (codePage < kFirstDoubleBytePage || codePage > kLastDoubleBytePage) return false;
    for (const CvtLeadByteRange& range : kLeadByteRanges) {
        if (range.codePage == codePage && b >= range.first && b <= range.last) return true;
    }
    return false;
}

// True for the double-byte code pages, those with lead bytes.
constexpr bool IsDoubleBytePage(uint16_t codePage) {
    for (const CvtLeadByteRange& range : kLeadByteRanges) {
        if (range.codePage == codePage) return true;
    }
    return false;
}
