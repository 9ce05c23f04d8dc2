// The Scriva text-only import: 16-bit words into the document stream.
#include "scrivatext/globals.h"

void SetImportPresets() {}

uint16_t CVT_CALL ImportProcess(CvtContext* ctx) {
    gImportContext = ctx;
    gImportState = static_cast<ScrivaImportState*>(ctx->fromState);
    return 0;
}

// Releases the state; the last run went out in Process. Always 0, whatever FreeBlock says.
uint16_t CVT_CALL ImportClose(CvtContext* ctx) {
    gImportContext = ctx;
    FreeBlock(ctx, FromStateField(ctx));
    return 0;
}
