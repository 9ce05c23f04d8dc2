// Storage of scrivatext's per-direction library variables.
#include "scrivatext/globals.h"

CvtContext* gImportContext;
ScrivaImportState* gImportState;
CvtContext* gExportContext;
ScrivaExportState* gExportState;
