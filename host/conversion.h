// Running conversions through a Host: an import into the host's sink, an export from a list of
// packets, both chained in one pass (each packet the import puts goes straight to the export's
// Process), and the runner of a whole conversion plan, which cvthost, its batch mode and the
// tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/module.h"
#include "host/packet.h"
#include "host/text_layers.h"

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
    uint32_t packets = 0;              // packets handed over
    uint16_t firstStatus = 0;          // the first non-zero Process status
    ProgressHook* progress = nullptr;  // told of each packet before it is handed over
};

struct ChainStatus {
    RunStatus import;
    RunStatus exportSide;
};

// What a caller can add to a chained run.
struct ChainHooks {
    // Runs after the import's init and before the export's: the drivers copy the settings
    // record at init, so this is where the export is given settings of its own.
    std::function<void(Host&)> beforeExportInit;
    ProgressHook* progress = nullptr;  // told of each packet
};

// Both directions on one context: InitFr, InitTo, the import's Process with every packet
// passed to the export's Process, then the import's Close (its last run still reaches the
// export) and the export's Close. A caller may pass its own ExportSink (one that also checks
// or counts what passes); by default a plain one is used.
ChainStatus RunChain(const DriverModule& importModule, uint16_t importFormat,
                     const DriverModule& exportModule, uint16_t exportFormat, Host& host,
                     ExportSink* sink = nullptr, const ChainHooks& hooks = {});

// ---- Conversion plans ----

// A date and time as the settings record carries it; weekday 1 is Sunday.
struct DateTime {
    uint16_t year = 2000;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t weekday = 7;
    uint8_t hour = 0;
    uint8_t minute = 0;
};

// One side of a conversion: the stream text form, or a driver format with its module.
struct FormatChoice {
    bool stream = false;
    uint16_t id = 0;
    const DriverModule* module = nullptr;  // a driver format's module, loaded by the caller
    std::string label;                     // for messages: "text (160)", "stream"
};

// The delimiter strings of the settings record, as bytes.
struct DelimiterStrings {
    std::string field = ",";
    std::string record = "\r\n";
    std::string quote = "\"";
    std::string strip;
};

// A conversion with every choice made: what a command line or a program resolves once, and
// all that the runner needs. Nothing in it is looked up again while converting. New settings
// join here with their defaults, and RunPlan applies them to the Host.
struct ConversionPlan {
    FormatChoice from;
    FormatChoice to;
    uint16_t fromCodePage = 1252;  // the import's code page and the document's
    uint16_t toCodePage = 1252;    // the export's code page
    uint16_t lineWidth = 80 * kUnitsPerColumn;  // the import's line width, in 1/1200 inch
    uint8_t importOptions = 0;      // the import's option bits
    DelimiterStrings importDelimiters;
    DelimiterStrings exportDelimiters;  // the drivers copy them at init, so each side has its own
    DateTime date;
    std::vector<std::u16string> monthNames;    // 12, or empty for the host's English names
    std::vector<std::u16string> weekdayNames;  // 7 from Sunday, or empty
    uint8_t mergeFlags = 0;
    TextOptions text;  // encodings, document page, detection, strictness (host/text_layers.h)
    // The delimited field and record ends (0xDE/0x31, 0xDE/0x34, each with the hard return or
    // hard page behind it) reach the export as the field and record ends (0xDC/0x00, 0xDC/0x01)
    // that a non-delimited export lays out by mergeFlags.
    bool mergeDelimitedEnds = false;
    std::string input = "-";   // path, "-" for standard input
    std::string output = "-";  // path, "-" for standard output
    std::string inputName = "standard input";    // as messages name them
    std::string outputName = "standard output";
    // Threads of a chained conversion: 0 (the default) for two where the machine has a second
    // core, 1 for one, 2 or more for two (the import on one, the export on the other).
    unsigned threads = 0;
};

// What became of a run: the first failure (empty when it succeeded) and its account.
struct ConversionResult {
    std::string failure;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t replacementsIn = 0;   // codes of the input without a character in its page
    uint64_t replacementsOut = 0;  // characters without a code in the output's page
    std::vector<std::string> notes;     // what the host found and chose (told unless quiet)
    std::vector<std::string> warnings;  // characters not carried, an early end mark
    bool ok() const { return failure.empty(); }
};

// Runs the plan on a Host whose input and output streams are set (and whose faults, if any,
// are armed): applies the plan's settings and character model, converts in one pass in one
// of four shapes (driver or stream text in, driver or stream text out), and checks every
// status: the drivers', the output stream's account of failed writes, and the host's account
// of the state blocks. The output is flushed; committing it is the caller's.
ConversionResult RunPlan(const ConversionPlan& plan, Host& host, ProgressHook* progress = nullptr);

// "0x8003 (write error)": a status for messages.
std::string StatusText(uint16_t status);

}  // namespace cvt
