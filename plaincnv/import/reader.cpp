// The plain-text import: defaults, the read loop and the pending text run.
#include "plaincnv/import/reader.h"

#include "plaincnv/globals.h"

void SetImportDefaults() {}

void FlushText() {}

void SendPacket(uint8_t, uint8_t) {}

uint16_t CVT_CALL ImportProcess(CvtContext* ctx) {
    BindImport(ctx);
    return 0;
}

uint16_t CVT_CALL ImportClose(CvtContext* ctx) {
    BindImport(ctx);
    FlushText();
    return gImportServices.FreeState(FromStateField(ctx));
}
