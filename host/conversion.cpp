// Import, export and chained runs over one Host context.
#include "host/conversion.h"

#include <cstring>

namespace cvt {
namespace {

// An import starts with code, subcode and count 0 and an all-zero data buffer.
void ResetPacket(Host& host) {
    CvtPacket& packet = host.packet();
    packet.code = packet.subcode = 0;
    packet.count = 0;
    std::memset(packet.data, 0, kPacketDataSize + kPacketGuardSize);
}

void FlushOutput(Host& host) {
    if (host.output() != nullptr) host.output()->Flush();
}

}  // namespace

RunStatus RunImport(const DriverModule& module, Host& host, uint16_t format) {
    RunStatus status;
    CvtContext* ctx = host.context();
    host.fromDir().formatId = format;
    ResetPacket(host);
    status.init = module.InitFr(ctx);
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
        if (status.process != 0) break;
    }
    status.close = host.toDir().Close(ctx);
    FlushOutput(host);
    return status;
}

uint16_t ExportSink::Put(CvtContext* ctx) {
    ++packets;
    const uint16_t status = ctx->toDir->Process(ctx);
    if (status != 0 && firstStatus == 0) firstStatus = status;
    return status;
}

ChainStatus RunChain(const DriverModule& importModule, uint16_t importFormat, const DriverModule& exportModule,
                     uint16_t exportFormat, Host& host, ExportSink* sink) {
    ChainStatus status;
    CvtContext* ctx = host.context();
    host.fromDir().formatId = importFormat;
    host.toDir().formatId = exportFormat;
    ResetPacket(host);
    status.import.init = importModule.InitFr(ctx);
    if (status.import.init != 0) return status;
    status.exportSide.init = exportModule.InitTo(ctx);
    if (status.exportSide.init != 0) {
        status.import.close = host.fromDir().Close(ctx);
        return status;
    }
    // The export's Process statuses reach the import as PutPacket results.
    ExportSink plainSink;
    if (sink == nullptr) sink = &plainSink;
    PacketSink* previous = host.sink();
    host.SetSink(sink);
    status.import.process = host.fromDir().Process(ctx);
    status.import.close = host.fromDir().Close(ctx);
    host.SetSink(previous);
    status.exportSide.process = sink->firstStatus;
    status.exportSide.close = host.toDir().Close(ctx);
    FlushOutput(host);
    return status;
}

}  // namespace cvt
