// The five exported entry points of plaincnv: format lists, the init frames of both
// directions, and DllMain.
#include "common/format_list.h"
#include "plaincnv/globals.h"

namespace {

constexpr uint16_t kImportFormats[] = {160, 163, 166, 161, 656, 660, 706, 707};
constexpr uint16_t kExportFormats[] = {160, 165, 163, 161, 657, 656};

// Read by no code; identifies the library to people who inspect it.
[[gnu::used]] constexpr char kDescription[] = "ASCII Converter";

}  // namespace

CVT_EXPORT uint16_t CVT_CALL FltrDrvrListFr(uint16_t* ids, uint16_t capacity) {
    return CopyFormatList(kImportFormats, ids, capacity);
}

CVT_EXPORT uint16_t CVT_CALL FltrDrvrListTo(uint16_t* ids, uint16_t capacity) {
    return CopyFormatList(kExportFormats, ids, capacity);
}

// Starts an import: context, service copies, callbacks, zero-filled state, defaults.
CVT_EXPORT uint16_t CVT_CALL FltrDrvrInitFr(CvtContext* ctx) {
    gImportContext = ctx;
    const CvtServices* services = ctx->services;
    gImportServices = {ReadByteSlot(services),   UnreadByteSlot(services), AllocStateSlot(services),
                       FreeStateSlot(services),  ClearMemorySlot(services), MapCharInSlot(services),
                       PutPacketSlot(services)};
    ctx->fromDir->Process = ImportProcess;
    ctx->fromDir->Close = ImportClose;
    const uint16_t status = gImportServices.AllocState(FromStateField(ctx), kImportStateSize);
    if (status != 0) return status;
    gImportState = static_cast<ImportState*>(ctx->fromState);
    SetImportDefaults();
    return 0;
}

// Starts an export: context, service copies, callbacks, zero-filled state, defaults.
CVT_EXPORT uint16_t CVT_CALL FltrDrvrInitTo(CvtContext* ctx) {
    gExportContext = ctx;
    const CvtServices* services = ctx->services;
    gExportServices = {AllocStateSlot(services), FreeStateSlot(services), WriteByteSlot(services),
                       MapCharOutSlot(services), WideStrLenSlot(services)};
    ctx->toDir->Process = ExportProcess;
    ctx->toDir->Close = ExportClose;
    const uint16_t status = gExportServices.AllocState(ToStateField(ctx), kExportStateSize);
    if (status != 0) return status;
    gExportState = static_cast<ExportState*>(ctx->toState);
    SetExportDefaults();
    return 0;
}

// Accepts every loader notification.
CVT_EXPORT int CVT_CALL DllMain(void* /*instance*/, uint32_t /*reason*/, void* /*reserved*/) {
    return 1;
}
