// The Scriva text-only export: the document stream as 16-bit words.
#include "scrivatext/globals.h"

uint16_t CVT_CALL ExportProcess(CvtContext* ctx) {
    gExportContext = ctx;
    gExportState = static_cast<ScrivaExportState*>(ctx->toState);
    return 0;
}

// Releases the state. Always 0, whatever FreeBlock says.
uint16_t CVT_CALL ExportClose(CvtContext* ctx) {
    gExportContext = ctx;
    FreeBlock(ctx, ToStateField(ctx));
    return 0;
}
