// Running conversions through a Host: an import into the host's sink, an export from a list of
// packets, or both chained in one pass, where each packet the import puts goes straight to the
// export's Process.
#pragma once

#include <cstdint>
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

// Import: InitFr with fromDir.formatId = format, one Process, Close. Packets go to the sink.
RunStatus RunImport(const DriverModule& module, Host& host, uint16_t format);

// Export: InitTo with toDir.formatId = format, Process once per packet (stopping at the first
// non-zero status), Close.
RunStatus RunExport(const DriverModule& module, Host& host, uint16_t format,
                    const std::vector<Packet>& packets);

// Sink that hands each packet to the export direction's Process of the same context and
// returns its status, so that the import stops where the export does.
class ExportSink : public PacketSink {
public:
    uint16_t Put(CvtContext* ctx) override;
    uint32_t packets = 0;        // packets handed over
    uint16_t firstStatus = 0;    // the first non-zero Process status
};

struct ChainStatus {
    RunStatus import;
    RunStatus exportSide;
};

// Both directions on one context: InitFr, InitTo, the import's Process with every packet
// passed to the export's Process, then the import's Close (its last run still reaches the
// export) and the export's Close. A caller may pass its own ExportSink (one that also checks
// or counts what passes); by default a plain one is used.
ChainStatus RunChain(const DriverModule& importModule, uint16_t importFormat,
                     const DriverModule& exportModule, uint16_t exportFormat, Host& host,
                     ExportSink* sink = nullptr);

}  // namespace cvt
