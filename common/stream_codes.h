// The document stream's packet classes, codes, subcodes and in-run values, under the names
// both drivers, the host and its stream text form use.
#pragma once

#include <cstdint>

namespace stream {

// Packet classes, by code range.
constexpr uint8_t kTextRun = 0x00;
constexpr uint8_t kFirstControl = 0x01;
constexpr uint8_t kLastControl = 0x0D;
constexpr uint8_t kFirstSingleByte = 0x80;
constexpr uint8_t kLastSingleByte = 0xBF;
constexpr uint8_t kFirstFixedLength = 0xC0;
constexpr uint8_t kLastFixedLength = 0xCF;
constexpr uint8_t kFirstVariableLength = 0xD0;

// Control codes (packets of their own).
constexpr uint8_t kHardReturn = 0x0A;
constexpr uint8_t kControl0B = 0x0B;
constexpr uint8_t kHardPage = 0x0C;
constexpr uint8_t kSoftReturn = 0x0D;

// In-run values (inside text runs). Values from kFirstInRunValue up are not characters.
constexpr uint16_t kFirstInRunValue = 0xF000;
constexpr uint16_t kRunHardReturn = 0xFF04;
constexpr uint16_t kRunValue05 = 0xFF05;
constexpr uint16_t kRunHardPage = 0xFF06;
constexpr uint16_t kRunSoftReturn = 0xFF07;
constexpr uint16_t kRunTab = 0xFF08;
constexpr uint16_t kRunAttributeOn = 0xF200;   // 0xF2nn: attribute nn on
constexpr uint16_t kRunAttributeOff = 0xF300;  // 0xF3nn: attribute nn off

// Single-byte functions.
constexpr uint8_t kAlignmentEnd = 0x83;
constexpr uint8_t kColumnModeOn = 0x87;
constexpr uint8_t kColumnModeOff = 0x88;
constexpr uint8_t kFunction8C = 0x8C;
constexpr uint8_t kAlignmentEnd8F = 0x8F;
constexpr uint8_t kFunction90 = 0x90;
constexpr uint8_t kFunction91 = 0x91;
constexpr uint8_t kFunction93 = 0x93;
constexpr uint8_t kFunction94 = 0x94;
constexpr uint8_t kFunction95 = 0x95;
constexpr uint8_t kFunction99 = 0x99;
constexpr uint8_t kSpaceFunction = 0xA0;
constexpr uint8_t kHyphen = 0xA9;
constexpr uint8_t kHyphenAtLineEnd = 0xAA;
constexpr uint8_t kHyphenAtLineEndAB = 0xAB;
constexpr uint8_t kSoftHyphen = 0xAC;
constexpr uint8_t kSoftHyphenAtLineEnd = 0xAD;
constexpr uint8_t kSoftHyphenAtLineEndAE = 0xAE;
constexpr uint8_t kFunctionAF = 0xAF;
constexpr uint8_t kFunctionB0 = 0xB0;

// Fixed-length functions.
constexpr uint8_t kTab = 0xC1;
constexpr uint8_t kIndent = 0xC2;
constexpr uint8_t kAttributeOn = 0xC3;
constexpr uint8_t kAttributeOff = 0xC4;
constexpr uint8_t kIndentEnd = 0xC6;
constexpr uint8_t kSpecialChar = 0xC7;

// Tab data byte 0 (fixed-length function 0xC1).
constexpr uint8_t kTabKindShift = 6;       // bits 7-6: 0 left, 1 flush right, 2 back tab, 3 centre
constexpr uint8_t kTabKindLeft = 0;
constexpr uint8_t kTabKindFlushRight = 1;
constexpr uint8_t kTabKindBackTab = 2;
constexpr uint8_t kTabKindCentre = 3;
constexpr uint8_t kTabAgainstMargins = 0x20;  // clear: align against the next tab stop
constexpr uint8_t kTabDotLeader = 0x10;

// Variable-length functions: codes.
constexpr uint8_t kFormatCode = 0xD0;     // margins, tab set, justification, page width
constexpr uint8_t kColumnsCode = 0xD2;    // columns, skip bits
constexpr uint8_t kRegionD5 = 0xD5;
constexpr uint8_t kRegionD6 = 0xD6;
constexpr uint8_t kCodeD7 = 0xD7;
constexpr uint8_t kCodeD8 = 0xD8;         // date and strings
constexpr uint8_t kCodeD9 = 0xD9;
constexpr uint8_t kRegionDA = 0xDA;
constexpr uint8_t kMergeCodeDC = 0xDC;    // field end, record end, end of records, page end
constexpr uint8_t kMergeCodeDD = 0xDD;
constexpr uint8_t kDelimitedCode = 0xDE;  // delimited field end, record end, skip
constexpr uint8_t kCodeFC = 0xFC;
constexpr uint8_t kCodeFD = 0xFD;         // line spacing, region

// Variable-length functions: subcodes.
constexpr uint8_t kMarginsSub = 0x01;          // with 0xD0
constexpr uint8_t kTabSetSub = 0x04;           // with 0xD0
constexpr uint8_t kJustificationSub = 0x06;    // with 0xD0
constexpr uint8_t kPageWidthSub = 0x0B;        // with 0xD0
constexpr uint8_t kColumnsSub = 0x01;          // with 0xD2
constexpr uint8_t kSkipBitsSub = 0x0B;         // with 0xD2
constexpr uint8_t kRegionD7Sub = 0x04;         // with 0xD7
constexpr uint8_t kStringD7Sub = 0x07;         // with 0xD7
constexpr uint8_t kDateSub = 0x00;             // with 0xD8
constexpr uint8_t kStringD8Sub = 0x01;         // with 0xD8
constexpr uint8_t kByte02Sub = 0x03;           // with 0xD8
constexpr uint8_t kRegionD9Sub = 0x02;         // with 0xD9
constexpr uint8_t kFieldEndSub = 0x00;         // with 0xDC, 0xDD
constexpr uint8_t kRecordEndSub = 0x01;
constexpr uint8_t kEndOfRecordsSub = 0x02;
constexpr uint8_t kPageEndSub = 0x03;
constexpr uint8_t kDelimitedFieldEndSub = 0x31;  // with 0xDE
constexpr uint8_t kDelimitedRecordEndSub = 0x34;
constexpr uint8_t kSkipToRecordEndSub = 0x62;
constexpr uint8_t kRegionFCSub = 0x10;         // with 0xFC
constexpr uint8_t kLineSpacingSub = 0x01;      // with 0xFD
constexpr uint8_t kRegionFDSub = 0x03;         // with 0xFD

// Justification value "none" (data byte 0 of 0xD0/0x06), which the plain-text import sends first.
constexpr uint8_t kJustifyNone = 0;

// Date format values (data of 0xD8/0x00).
constexpr uint16_t kDateWeekdayName = 0xF100;
constexpr uint16_t kDateWeekdayAbbrev = 0xF101;
constexpr uint16_t kDateDay = 0xF104;          // +1 pad "0", +2 pad " "
constexpr uint16_t kDateMonthName = 0xF108;
constexpr uint16_t kDateMonthAbbrev = 0xF109;
constexpr uint16_t kDateMonth = 0xF10C;        // +1, +2 as above
constexpr uint16_t kDateYear = 0xF110;
constexpr uint16_t kDateShortYear = 0xF112;    // +1, +2
constexpr uint16_t kDateHour12 = 0xF117;       // +1, +2
constexpr uint16_t kDateHour24 = 0xF11A;       // +1, +2
constexpr uint16_t kDateMinute = 0xF120;       // +1, +2
constexpr uint16_t kDateAmPmFirst = 0xF126;    // 0xF126 to 0xF129
constexpr uint16_t kDateAmPmLast = 0xF129;

// The end-of-file status that the plain-text import makes up at the end mark 0x1A.
constexpr uint16_t kStatusEndMark = 0x8229;

}  // namespace stream
