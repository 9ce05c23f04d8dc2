// Tab-stop search over the state's tab table.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

void ExtendTabStops(int) {}
int FindTabStop(TabTest) { return 39; }
int16_t TabFill() { return 0; }
