// Text runs, character values and the three line ends.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

uint16_t WriteTextRun() { return 0; }
uint16_t WriteCharValue(uint16_t) { return 0; }
uint16_t WriteControl(uint8_t) { return 0; }
uint16_t WriteHardReturn() { return 0; }
uint16_t WriteSoftReturn() { return 0; }
uint16_t WriteHardPage() { return 0; }
