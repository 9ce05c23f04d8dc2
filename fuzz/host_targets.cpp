// Targets of the host's own parsers and bookkeeping.
//
// stream_text: the input is a stream text. What loads must be a stream a host can hand to an
// export (no packet larger than the data buffer, no text run longer than the buffer holds),
// must load again from its own dump to the same packets, and must go through every export
// form without a fault.
//
// cli_options: the input is a cvthost command line, one argument a line; a first line "dump"
// parses it as the dump command's. The options are parsed and resolved into a plan as cvthost
// does (with the modules of this build: a --modules of the input is not followed). What
// resolves must be a plan the host can carry out: both formats with their modules, every
// delimited string within its settings field, a real date and full name lists.
//
// hosts_on_threads: conversions on different threads never meet. While a second thread makes
// and ends Hosts (some of them made before the conversion's own Host), the input is imported
// as plain text and exported as laid-out text on Hosts of the main thread, and each must give
// exactly what it gives with no other Host alive; a bystander Host made behind the
// conversion's Host must see none of its calls.
#include <atomic>
#include <memory>
#include <thread>

#include "cli/options.h"
#include "cli/plan.h"
#include "fuzz/fuzz_support.h"
#include "host/stream_text.h"
#include "host/streams.h"

namespace cvt::fuzz {
namespace {

struct Exported {
    RunStatus status;
    std::string output;
    bool operator==(const Exported& o) const {
        return output == o.output && status.init == o.status.init && status.process == o.status.process &&
               status.close == o.status.close;
    }
};

Exported Export(Host& host, const DriverModule& module, uint16_t format, const std::vector<Packet>& packets) {
    auto output = std::make_unique<MemoryOutput>();
    MemoryOutput* out = output.get();
    host.SetOutput(std::move(output));
    Exported e;
    e.status = RunExport(module, host, format, packets);
    e.output = out->bytes();
    return e;
}

}  // namespace

int FuzzStreamText(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Packet> packets;
    std::string error;
    Problems problems;
    if (!LoadStream(text, &packets, &error)) {
        problems.Check(error.rfind("line ", 0) == 0, "a load error that names no line: " + error);
        problems.Finish();
        return 0;
    }
    for (size_t i = 0; i < packets.size(); ++i) {
        const Packet& p = packets[i];
        const std::string where = "packet " + std::to_string(i) + ": ";
        problems.Check(p.data.size() <= kPacketDataBytes, where + std::to_string(p.data.size()) + " data bytes");
        if (p.code == 0x00)
            problems.Check(2u * p.count <= kPacketDataBytes,
                           where + "a text run of " + std::to_string(p.count) + " values");
    }
    std::vector<Packet> again;
    problems.Check(LoadStream(DumpStream(packets), &again, &error), "its own dump does not load: " + error);
    problems.Check(again == packets, "its own dump loads to other packets");
    problems.Finish();  // a stream the host would refuse goes no further

    static constexpr uint16_t kForms[] = {160, 161, 163, 164, 165, 656, 657};
    for (uint16_t format : kForms) {
        Host host;
        Export(host, Plaincnv(), format, packets);
        CheckBlocks(host, problems);
    }
    Host host;
    Export(host, Scrivatext(), 681, packets);
    CheckBlocks(host, problems);
    problems.Finish();
    return 0;
}

int FuzzCliOptions(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) args.push_back(current);
    const bool dump = !args.empty() && args[0] == "dump";
    if (dump) args.erase(args.begin());

    cli::ConvertOptions options;
    std::string error;
    Problems problems;
    const cli::ParseResult result = cli::ParseConvertArgs(args, dump, &options, &error);
    if (result == cli::ParseResult::Error) problems.Check(!error.empty(), "a usage error without a message");
    if (result != cli::ParseResult::Run) {
        problems.Finish();
        return 0;
    }
    options.modules = ModuleFolder();
    // The plan loads the modules and lets them go again; holding them loaded here keeps them
    // (and the coverage counters in them) in place from one run to the next.
    Plaincnv();
    Scrivatext();
    cli::CommandPlan command;
    const int status = cli::BuildPlan(options, &command, &error);
    if (status != cli::kExitSuccess) {
        problems.Check(status == cli::kExitUsage && !error.empty(), "a plan refused without a usage message: " + error);
        problems.Finish();
        return 0;
    }
    const ConversionPlan& plan = command.conversion;
    problems.Check((plan.from.stream || plan.from.module != nullptr) && (plan.to.stream || plan.to.module != nullptr),
                   "a plan with a format that is neither the stream text form nor a module's");
    problems.Check(!dump || plan.to.stream, "dump does not write the stream text form");
    for (const DelimiterStrings* d : {&plan.importDelimiters, &plan.exportDelimiters}) {
        problems.Check(d->field.size() <= 20 && d->record.size() <= 20 && d->strip.size() <= 20 && d->quote.size() <= 6,
                       "a delimited string longer than its settings field");
    }
    const DateTime& d = plan.date;
    problems.Check(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.weekday >= 1 && d.weekday <= 7 &&
                       d.hour <= 23 && d.minute <= 59,
                   "a date out of range");
    problems.Check(plan.monthNames.empty() || plan.monthNames.size() == 12, "month names not 12");
    problems.Check(plan.weekdayNames.empty() || plan.weekdayNames.size() == 7, "weekday names not 7");
    problems.Finish();
    return 0;
}

int FuzzHostsOnThreads(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const ExportSettings settings = DrawExportSettings(in);
    FuzzInput packetBytes = in.Take(in.Word());
    const std::vector<Packet> packets = DecodePackets(packetBytes, 64);
    const std::string text = in.Rest();
    Problems problems;

    auto importAlone = [&](Host& host) {
        host.SetInput(MemoryInput(text));
        RecordingSink sink;
        host.SetSink(&sink);
        const RunStatus status = RunImport(Plaincnv(), host, 160);
        host.SetSink(nullptr);
        return std::make_pair(status.process, std::move(sink.packets));
    };
    auto exportAlone = [&](Host& host) {
        Apply(settings, host);
        return Export(host, Plaincnv(), 160, packets);
    };
    std::pair<uint16_t, std::vector<Packet>> imported;
    Exported exported;
    {
        Host host;
        imported = importAlone(host);
    }
    {
        Host host;
        exported = exportAlone(host);
    }

    // Hosts made ahead of the conversion's Host, ended and made again while it converts.
    constexpr size_t kPool = 6;
    std::vector<std::unique_ptr<Host>> pool(kPool);
    for (auto& h : pool) h = std::make_unique<Host>();
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        size_t i = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            pool[i % kPool] = std::make_unique<Host>();
            ++i;
        }
    });
    for (int round = 0; round < 4; ++round) {
        Host host;
        Host bystander;
        problems.Check(importAlone(host) == imported, "an import met another thread's Hosts");
        problems.Check(exportAlone(host) == exported, "an export met another thread's Hosts");
        for (size_t s = 0; s < kServiceCount; ++s) {
            const Service service = static_cast<Service>(s);
            problems.Check(bystander.Calls(service) == 0,
                           std::string("a bystander Host counted a call of ") + ServiceName(service));
        }
    }
    stop = true;
    churn.join();
    problems.Finish();
    return 0;
}

}  // namespace cvt::fuzz
