// Import, export and chained runs over Host contexts, and the one protocol of a chain.
#include "host/chain.h"

namespace cvt {
namespace {

void FlushOutput(Host& host) {
    // A host may have no output, and then there is nothing to flush.
    if (host.output() != nullptr) host.output()->Flush();
}

}  // namespace

RunStatus RunImport(const DriverModule& module, Host& host, uint16_t format) {
    RunStatus status;
    CvtContext* ctx = host.context();
    host.fromDir().formatId = format;
    ResetPacket(&host.packet());
    status.init = module.InitFr(ctx);
    // Close is skipped here, so process and close keep their 0; that means "not run", and callers
    // must look at init first.
    if (status.init != 0) return status;
    status.process = host.fromDir().Process(ctx);
    status.close = host.fromDir().Close(ctx);
    return status;
}

RunStatus RunExport(const DriverModule& module, Host& host, uint16_t format, const std::vector<Packet>& packets) {
    RunStatus status;
    CvtContext* ctx = host.context();
    host.toDir().formatId = format;
    status.init = module.InitTo(ctx);
    if (status.init != 0) return status;
    for (const Packet& packet : packets) {
        LoadPacket(packet, &host.packet());
        status.process = host.toDir().Process(ctx);
        // A failure ends only the loop: Close and the flush still follow. With an empty list,
        // process stays 0.
        if (status.process != 0) break;
    }
    status.close = host.toDir().Close(ctx);
    FlushOutput(host);
    return status;
}

ChainStatus RunChainProtocol(const ChainEnds& ends, Host& importHost, Host& exportHost, ChainCarrier& carrier,
                             const ChainHooks& hooks) {
    ChainStatus status;
    CvtContext* in = importHost.context();
    CvtContext* out = exportHost.context();
    importHost.fromDir().formatId = ends.importFormat;
    exportHost.toDir().formatId = ends.exportFormat;
    ResetPacket(&importHost.packet());
    status.import.init = ends.importModule.InitFr(in);
    if (status.import.init != 0) return status;
    if (hooks.beforeExportInit) hooks.beforeExportInit(exportHost);
    status.exportSide.init = ends.exportModule.InitTo(out);
    if (status.exportSide.init != 0) {
        // The import did initialise, so it is closed. The carrier is neither started nor installed
        // yet, so a packet put from this Close goes to the host's earlier sink.
        status.import.close = importHost.fromDir().Close(in);
        return status;
    }
    carrier.Start();
    PacketSink* const previous = importHost.sink();
    importHost.SetSink(&carrier);
    status.import.process = importHost.fromDir().Process(in);
    status.import.close = importHost.fromDir().Close(in);
    // Restored only after Close, which may still put packets meant for the carrier.
    importHost.SetSink(previous);
    carrier.Finish();
    // Read after Finish, since a carrier may deliver late. If Process first fails with 5, this is
    // 5, whatever the import returned.
    status.exportSide.process = carrier.exportStatus();
    status.exportSide.close = exportHost.toDir().Close(out);
    FlushOutput(exportHost);
    return status;
}

ChainStatus RunChain(const DriverModule& importModule, uint16_t importFormat, const DriverModule& exportModule,
                     uint16_t exportFormat, Host& host, ExportSink* sink, const ChainHooks& hooks) {
    // The export's Process statuses reach the import as PutPacket results.
    ExportSink plainSink;
    if (sink == nullptr) sink = &plainSink;
    ProgressHook* const previousProgress = sink->progress;
    if (hooks.progress != nullptr) sink->progress = hooks.progress;
    // With one host on both sides, the export reads the very packet the import filled. The sink's
    // packets and firstStatus are not reset: one arriving with firstStatus 5 answers 5 to every
    // Put without calling Process.
    const ChainStatus status =
        RunChainProtocol({importModule, importFormat, exportModule, exportFormat}, host, host, *sink, hooks);
    // The caller's sink may outlive the hook, so it gets its own pointer back.
    sink->progress = previousProgress;
    return status;
}

}  // namespace cvt
