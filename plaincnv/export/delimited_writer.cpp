// Field and record ends: delimited text, or tabs, returns and pages in the other forms.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

uint16_t HandleDelimitedCode(uint8_t) { return 0; }
uint16_t WriteFieldEnd() { return 0; }
uint16_t WriteRecordEnd() { return 0; }
uint16_t EndRecords() { return 0; }
uint16_t FlushFullBuffer() { return FlushOutput(); }
uint16_t FlushAtClose() { return FlushOutput(); }
