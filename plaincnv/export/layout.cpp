// Line layout: single-byte and fixed-length functions, tabs, indents and FinishLine.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

uint16_t DoSingleByte(uint8_t) { return 0; }
uint16_t DoFixedLength(uint8_t) { return 0; }
uint16_t WriteTab() { return 0; }
uint16_t WriteIndent() { return 0; }
uint16_t WriteSpecialChar() { return 0; }
void FinishLine() {}
void InsertMarginFill(uint8_t count) { InsertFill(0x20, 0, count); }
