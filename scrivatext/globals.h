// Per-direction library variables of scrivatext: the context and state of the current call.
// scrivatext calls every service through the stored context's table.
#pragma once

#include "common/records.h"
#include "common/services.h"
#include "common/state_blocks.h"

extern CvtContext* gImportContext;
extern ScrivaImportState* gImportState;
extern CvtContext* gExportContext;
extern ScrivaExportState* gExportState;

inline void* FromStateField(CvtContext* ctx) {
    return reinterpret_cast<uint8_t*>(ctx) + offsetof(CvtContext, fromState);
}
inline void* ToStateField(CvtContext* ctx) {
    return reinterpret_cast<uint8_t*>(ctx) + offsetof(CvtContext, toState);
}

// Import callbacks and presets (import.cpp).
uint16_t CVT_CALL ImportProcess(CvtContext* ctx);
uint16_t CVT_CALL ImportClose(CvtContext* ctx);
void SetImportPresets();

// Export callbacks (export.cpp).
uint16_t CVT_CALL ExportProcess(CvtContext* ctx);
uint16_t CVT_CALL ExportClose(CvtContext* ctx);
