// The five exported entry points of scrivatext: format lists, init frames and DllMain.
#include "common/format_list.h"
#include "scrivatext/globals.h"

namespace {

constexpr uint16_t kFormats[] = {681};

// Read by no code; identifies the library to people who inspect it.
[[gnu::used]] constexpr char kDescription[] = "Scriva 6.x Text Only Converter";

}  // namespace

CVT_EXPORT uint16_t CVT_CALL FltrDrvrListFr(uint16_t* ids, uint16_t capacity) {
    return CopyFormatList(kFormats, ids, capacity);
}

CVT_EXPORT uint16_t CVT_CALL FltrDrvrListTo(uint16_t* ids, uint16_t capacity) {
    return CopyFormatList(kFormats, ids, capacity);
}

// Starts an import: context, callbacks, zero-filled state, presets.
CVT_EXPORT uint16_t CVT_CALL FltrDrvrInitFr(CvtContext* ctx) {
    gImportContext = ctx;
    ctx->fromDir->Process = ImportProcess;
    ctx->fromDir->Close = ImportClose;
    const uint16_t status = AllocBlock(ctx, FromStateField(ctx), kScrivaImportStateSize);
    if (status != 0) return status;
    gImportState = static_cast<ScrivaImportState*>(ctx->fromState);
    SetImportPresets();
    return 0;
}

// Starts an export: context, callbacks, the one-byte state set to 0.
CVT_EXPORT uint16_t CVT_CALL FltrDrvrInitTo(CvtContext* ctx) {
    gExportContext = ctx;
    ctx->toDir->Process = ExportProcess;
    ctx->toDir->Close = ExportClose;
    const uint16_t status = AllocBlock(ctx, ToStateField(ctx), kScrivaExportStateSize);
    if (status != 0) return status;
    gExportState = static_cast<ScrivaExportState*>(ctx->toState);
    gExportState->unused = 0;
    return 0;
}

// Accepts every loader notification.
CVT_EXPORT int CVT_CALL DllMain(void* /*instance*/, uint32_t /*reason*/, void* /*reserved*/) {
    return 1;
}
