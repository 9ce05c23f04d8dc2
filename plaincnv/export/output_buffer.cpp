// The export's line buffer: appending, writing, and fill inserted or taken back in place.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

uint16_t PutOutByte(uint8_t) { return 0; }
uint16_t FlushOutput() { return 0; }
void InsertFill(uint8_t, uint8_t, uint8_t) {}
void TrimFill(uint8_t, uint8_t) {}
