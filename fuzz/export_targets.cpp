// The export targets: a packet stream decoded from the input (fuzz_support.cpp) into the
// plain-text export in every form and into the Scriva text-only export, with settings (date,
// name lists, merge flags, delimited strings) and a host failure at a call drawn from the
// input. What must hold: init fails only with an injected allocation failure; with no failure
// every Process returns 0; Close releases the state once; between packets the plain-text
// export's buffer count stays within its buffer and its delimited strings stay as init copied
// them; the output of form 164 starts with the document prefix; and the forms that lay out
// alike (160, 161, 656, 657) write the same bytes with the same statuses.
#include <algorithm>
#include <cstring>
#include <memory>

#include "plaincnv/state_blocks.h"
#include "fuzz/fuzz_support.h"
#include "host/streams.h"

namespace cvt::fuzz {
namespace {

struct ExportOutcome {
    RunStatus status;
    std::string output;
};

// An export as the host runs one (InitTo, Process per packet up to the first non-zero status,
// Close), with the plain-text export's state looked at after every packet.
ExportOutcome RunCheckedExport(const DriverModule& module, bool plain, uint16_t format, const std::vector<Packet>& packets,
                               const Injection& injection, const ExportSettings& settings, uint16_t codePage, Problems& problems) {
    Host host;
    auto output = std::make_unique<MemoryOutput>();
    MemoryOutput* out = output.get();
    host.SetOutput(std::move(output));
    Apply(settings, host);
    host.toDir().codePage = codePage;
    host.SetCharacterModel(&ModelFor(codePage));
    Arm(host, injection);

    const std::string where = "export " + std::to_string(format) + ", " + Describe(injection) + ": ";
    ExportOutcome outcome;
    CvtContext* ctx = host.context();
    host.toDir().formatId = format;
    outcome.status.init = module.InitTo(ctx);
    if (outcome.status.init != 0) {
        const bool allocFails = injection.armed && (injection.service == Service::AllocState ||
                                                    injection.service == Service::AllocBlock);
        problems.Check(allocFails && outcome.status.init == injection.status,
                       where + "init status " + std::to_string(outcome.status.init));
        CheckBlocks(host, problems);
        return outcome;
    }
    char strings[70];
    const auto* state = static_cast<const ExportState*>(ctx->toState);
    if (plain) std::memcpy(strings, state->quoteString, sizeof strings);
    for (size_t i = 0; i < packets.size(); ++i) {
        LoadPacket(packets[i], &host.packet());
        outcome.status.process = host.toDir().Process(ctx);
        if (plain) {
            const int16_t outCount = state->outCount;
            problems.Check(outCount >= 0 && outCount <= kOutBufferSize,
                           where + "outCount " + std::to_string(outCount) + " after packet " + std::to_string(i));
            problems.Check(std::memcmp(strings, state->quoteString, sizeof strings) == 0,
                           where + "the delimited strings changed at packet " + std::to_string(i));
        }
        if (outcome.status.process != 0) break;
    }
    if (!injection.armed) problems.Check(outcome.status.process == 0, where + "Process status " +
                                                                          std::to_string(outcome.status.process));
    outcome.status.close = host.toDir().Close(ctx);
    if (!injection.armed) problems.Check(outcome.status.close == 0, where + "Close status " +
                                                                        std::to_string(outcome.status.close));
    outcome.output = out->bytes();
    CheckBlocks(host, problems);
    return outcome;
}

bool SameOutcome(const ExportOutcome& a, const ExportOutcome& b) {
    return a.output == b.output && a.status.init == b.status.init && a.status.process == b.status.process &&
           a.status.close == b.status.close;
}

}  // namespace

int FuzzPlainExport(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    static constexpr uint16_t kFormats[] = {160, 161, 656, 657, 163, 164, 165};
    const uint8_t pick = in.Byte();
    const uint16_t format = pick == 0xFF ? in.Word() : kFormats[pick % std::size(kFormats)];
    const uint16_t codePage = DrawCodePage(in);
    const ExportSettings settings = DrawExportSettings(in);
    const Injection injection =
        DrawInjection(in, {Service::WriteByte, Service::AllocState, Service::FreeState, Service::MapCharOut});
    const std::vector<Packet> packets = DecodePackets(in, 400);

    Problems problems;
    const ExportOutcome outcome =
        RunCheckedExport(Plaincnv(), true, format, packets, injection, settings, codePage, problems);
    // A write that fails once drops the rest of the buffer, and a host that takes later writes
    // then has other bytes first; with every other failure the output is the prefix, or the
    // part of it written before the writes began to fail.
    const bool oneWriteFails = injection.armed && injection.service == Service::WriteByte && !injection.fromThenOn;
    if (format == 164 && outcome.status.init == 0 && !oneWriteFails) {
        const std::string& prefix = DocumentPrefix();
        const size_t n = std::min(prefix.size(), outcome.output.size());
        problems.Check(outcome.output.compare(0, n, prefix, 0, n) == 0, "export 164 does not start with its prefix");
        if (!injection.armed) problems.Check(outcome.output.size() >= prefix.size(), "export 164 lacks its prefix");
    }
    static constexpr uint16_t kLaidOutAlike[] = {160, 161, 656, 657};
    if (std::find(std::begin(kLaidOutAlike), std::end(kLaidOutAlike), format) != std::end(kLaidOutAlike)) {
        for (uint16_t other : kLaidOutAlike) {
            if (other == format) continue;
            const ExportOutcome alike =
                RunCheckedExport(Plaincnv(), true, other, packets, injection, settings, codePage, problems);
            problems.Check(SameOutcome(alike, outcome), "exports " + std::to_string(format) + " and " +
                                                            std::to_string(other) + " differ");
        }
    }
    problems.Finish();
    return 0;
}

int FuzzScrivaExport(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint16_t codePage = DrawCodePage(in);
    const Injection injection = DrawInjection(
        in, {Service::WriteWord, Service::WriteByte, Service::AllocBlock, Service::FreeBlock, Service::MapCharOut});
    const std::vector<Packet> packets = DecodePackets(in, 400);
    Problems problems;
    RunCheckedExport(Scrivatext(), false, 681, packets, injection, ExportSettings{}, codePage, problems);
    problems.Finish();
    return 0;
}

}  // namespace cvt::fuzz
