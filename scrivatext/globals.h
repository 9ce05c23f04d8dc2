// Per-direction library variables of scrivatext: the context and state of the current call.
// scrivatext calls every service through the stored context's table.
#pragma once

#include "common/records.h"
#include "common/services.h"
#include "scrivatext/state_blocks.h"

extern CvtContext* gImportContext;
extern ScrivaImportState* gImportState;
extern CvtContext* gExportContext;
extern ScrivaExportState* gExportState;

// Import callbacks and presets (import.cpp).
uint16_t CVT_CALL ImportProcess(CvtContext* ctx);
uint16_t CVT_CALL ImportClose(CvtContext* ctx);
void SetImportPresets();

// Export callbacks (export.cpp).
uint16_t CVT_CALL ExportProcess(CvtContext* ctx);
uint16_t CVT_CALL ExportClose(CvtContext* ctx);
