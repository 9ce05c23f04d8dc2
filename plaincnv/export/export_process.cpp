// The plain-text export's defaults, its packet dispatch and Close.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

void SetExportDefaults() {}

uint16_t CVT_CALL ExportProcess(CvtContext* ctx) {
    BindExport(ctx);
    return 0;
}

uint16_t CVT_CALL ExportClose(CvtContext* ctx) {
    BindExport(ctx);
    FlushAtClose();
    return gExportServices.FreeState(ToStateField(ctx));
}
