// Per-direction library variables of plaincnv: the context and state of the current call and the
// service pointers copied at init. Import and export keep separate sets, so one conversion of
// each direction can be in progress at once.
#pragma once

#include "common/records.h"
#include "common/services.h"
#include "plaincnv/state_blocks.h"

struct ImportServices {
    ReadByteFn ReadByte;
    UnreadByteFn UnreadByte;
    AllocStateFn AllocState;
    FreeStateFn FreeState;
    ClearMemoryFn ClearMemory;
    MapCharInFn MapCharIn;
    PutPacketFn PutPacket;
};

struct ExportServices {
    AllocStateFn AllocState;
    FreeStateFn FreeState;
    WriteByteFn WriteByte;
    MapCharOutFn MapCharOut;
    WideStrLenFn WideStrLen;
};

extern CvtContext* gImportContext;
extern ImportState* gImportState;
extern ImportServices gImportServices;

extern CvtContext* gExportContext;
extern ExportState* gExportState;
extern ExportServices gExportServices;

// Re-binds a direction's variables to the context of the current call.
inline void BindImport(CvtContext* ctx) {
    gImportContext = ctx;
    gImportState = static_cast<ImportState*>(ctx->fromState);
}
inline void BindExport(CvtContext* ctx) {
    gExportContext = ctx;
    gExportState = static_cast<ExportState*>(ctx->toState);
}

// Import callbacks and defaults (import/reader.cpp).
uint16_t CVT_CALL ImportProcess(CvtContext* ctx);
uint16_t CVT_CALL ImportClose(CvtContext* ctx);
void SetImportDefaults();

// Export callbacks and defaults (export/export_process.cpp).
uint16_t CVT_CALL ExportProcess(CvtContext* ctx);
uint16_t CVT_CALL ExportClose(CvtContext* ctx);
void SetExportDefaults();
