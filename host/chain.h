// Runs of the drivers over Host contexts: an import into the host's sink, an export from a list
// of packets, and the chain of both in one pass (each packet the import puts goes straight to
// the export's Process). The init and close protocol of a chain is written once, here, and
// serves the one-thread chain and the two-thread one (host/threaded_chain.h) alike.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/host.h"
#include "host/module.h"
#include "host/packet.h"

namespace cvt {

struct RunStatus {
    uint16_t init = 0;     // the init entry point's status; when non-zero nothing else ran
    uint16_t process = 0;  // import: Process's status; export: the first non-zero Process status
    uint16_t close = 0;    // Close's status
};

// Told of every packet a conversion moves; cvthost's progress line is one.
class ProgressHook {
public:
    virtual ~ProgressHook() = default;
    virtual void Tick() = 0;
    // While the input's own stream is read on another thread (decoded ahead of the import),
    // the bytes of it that the import has been given, to be asked on the import's thread
    // instead of that stream; nullptr once the chain is over.
    virtual void FollowPosition(std::function<uint64_t()> position) { (void)position; }
};

// Import: InitFr with fromDir.formatId = format, one Process, Close. Packets go to the sink.
RunStatus RunImport(const DriverModule& module, Host& host, uint16_t format);

// Export: InitTo with toDir.formatId = format, Process once per packet (stopping at the first
// non-zero status), Close.
RunStatus RunExport(const DriverModule& module, Host& host, uint16_t format,
                    const std::vector<Packet>& packets);

struct ChainStatus {
    RunStatus import;
    RunStatus exportSide;
};

// What a caller can add to a chained run.
struct ChainHooks {
    // Runs after the import's init and before the export's: the drivers copy the settings
    // record at init, so this is where the export is given settings of its own. It is given
    // the export's Host.
    std::function<void(Host&)> beforeExportInit;
    ProgressHook* progress = nullptr;  // told of each packet
};

// The two drivers of a chain and their formats.
struct ChainEnds {
    const DriverModule& importModule;
    uint16_t importFormat;
    const DriverModule& exportModule;
    uint16_t exportFormat;
};

// What carries the import's packets to the export's Process: the import's sink during the run.
class ChainCarrier : public PacketSink {
public:
    // After both inits succeeded, before the import's Process.
    virtual void Start() {}
    // After the import's Close: every packet put has reached the export (or been dropped after
    // its failure).
    virtual void Finish() {}
    // The export's first non-zero Process status; 0 when every call succeeded.
    virtual uint16_t exportStatus() const = 0;
};

// The protocol of a chain: the import's InitFr on importHost, hooks.beforeExportInit, the
// export's InitTo on exportHost (when it fails, the import is closed and nothing else runs),
// the carrier started, the import's Process with the carrier as its sink, the import's Close
// (its last run still reaches the export), the carrier finished, the export's Close, and the
// export's output flushed. The two Hosts may be one.
ChainStatus RunChainProtocol(const ChainEnds& ends, Host& importHost, Host& exportHost, ChainCarrier& carrier,
                             const ChainHooks& hooks);

// Carrier that hands each packet to the export direction's Process of the same context and
// returns its status, so that the import stops where the export does. Once Process has failed
// it is called no more: a packet put after that (the run an import sends from its Close)
// gets the first failure back, as on two threads, so that both write the same bytes.
class ExportSink : public ChainCarrier {
public:
    // In line, so that a sink that adds to it (the plan's) hands each packet over without a
    // further call: one chain makes one call of Put for every packet.
    uint16_t Put(CvtContext* ctx) override {
        if (firstStatus != 0) return firstStatus;
        ++packets;
        if (progress != nullptr) progress->Tick();
        const uint16_t status = ctx->toDir->Process(ctx);
        if (status != 0) firstStatus = status;
        return status;
    }
    uint16_t exportStatus() const override { return firstStatus; }
    uint32_t packets = 0;              // packets handed over
    uint16_t firstStatus = 0;          // the first non-zero Process status
    ProgressHook* progress = nullptr;  // told of each packet before it is handed over
};

// Both directions on one context, by the protocol above. A caller may pass its own ExportSink
// (one that also checks or counts what passes); by default a plain one is used.
ChainStatus RunChain(const DriverModule& importModule, uint16_t importFormat,
                     const DriverModule& exportModule, uint16_t exportFormat, Host& host,
                     ExportSink* sink = nullptr, const ChainHooks& hooks = {});

}  // namespace cvt
