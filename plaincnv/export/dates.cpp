// The date function: format values written from the host's date fields and name tables.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

void WriteDate() {}
