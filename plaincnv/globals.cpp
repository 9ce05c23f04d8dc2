// Storage of plaincnv's per-direction library variables.
#include "plaincnv/globals.h"

CvtContext* gImportContext;
ImportState* gImportState;
ImportServices gImportServices;

CvtContext* gExportContext;
ExportState* gExportState;
ExportServices gExportServices;
