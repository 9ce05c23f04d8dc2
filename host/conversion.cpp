// The runner of a plan: its first block read, the plan resolved, the text layers put in place,
// and the plan run.
//
// A plan runs in one of four shapes, all one pass over the input:
//   driver -> driver   the import's PutPacket hands each packet to the export's Process
//   driver -> stream   each packet the import puts is written as one line of the text form
//   stream -> driver   each line read is one packet for the export's Process
//   stream -> stream   each line is parsed and written again
// Nothing is kept but the current packet, so memory stays constant whatever the file size.
#include "host/conversion.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/format_ids.h"
#include "common/stream_codes.h"
#include "host/code_page_character_model.h"
#include "host/encoding_detection.h"
#include "host/resolve.h"
#include "host/stream_text.h"
#include "host/streams.h"
#include "host/text_layers.h"
#include "host/threaded_chain.h"
#include "host/transcoding_streams.h"

namespace cvt {
namespace {

void ApplyDelimiters(Host& host, const DelimiterStrings& strings) {
    host.SetDelimiters(strings.field, strings.record, strings.quote, strings.strip);
}

// The plan's settings on the Host; the export's own delimiter strings follow at its init.
void ApplyPlan(const ConversionPlan& plan, Host& host) {
    host.fromDir().codePage = plan.fromCodePage;
    host.fromDir().lineWidth = plan.lineWidth;
    host.fromDir().options = plan.importOptions;
    host.toDir().codePage = plan.toCodePage;
    ApplyDelimiters(host, plan.importDelimiters);
    const DateTime& date = plan.date;
    host.SetDate(date.year, date.month, date.day, date.weekday, date.hour, date.minute);
    if (!plan.monthNames.empty()) host.SetMonthNames(plan.monthNames);
    if (!plan.weekdayNames.empty()) host.SetWeekdayNames(plan.weekdayNames);
    host.SetMergeFlags(plan.mergeFlags);
}

// Reads one line of the stream text form; false at the end of the input with nothing read.
// A read error leaves *status non-zero.
bool ReadLine(InputStream& input, std::string* line, uint16_t* status) {
    line->clear();
    for (;;) {
        uint8_t byte = 0;
        const uint16_t s = input.ReadByte(&byte);
        if (s != 0) {
            if (s != kStatusEndOfInput) *status = s;
            return !line->empty() && *status == 0;
        }
        if (byte == '\n') return true;
        line->push_back(static_cast<char>(byte));
    }
}

// Passes each packet on and tells the progress hook.
class ProgressSink : public PacketSink {
public:
    ProgressSink(PacketSink* next, ProgressHook* progress) : next_(next), progress_(progress) {}
    uint16_t Put(CvtContext* ctx) override {
        if (progress_ != nullptr) progress_->Tick();
        return next_->Put(ctx);
    }

private:
    PacketSink* next_;
    ProgressHook* progress_;
};

// Turns the delimited field end (0xDE/0x31 and the hard return behind it) and record end
// (0xDE/0x34 and the hard page behind it) into the field end and record end (0xDC/0x00,
// 0xDC/0x01) that a non-delimited export lays out by mergeFlags. The delimited import ends
// each field, while the export, when its field ends are tabs, writes no tab for the first
// field end after a record end: there a record end is followed by a field end, so that the
// tabs fall between the fields of a record.
class MergeEndsFilter {
public:
    explicit MergeEndsFilter(uint8_t mergeFlags) : tabFields_((mergeFlags & kTabFieldEnds) != 0) {}

    // Hands the packet in *packet to process (the export's Process of that packet), rewritten;
    // the packet is as it was afterwards.
    template <typename Process>
    uint16_t Deliver(CvtPacket* packet, Process process) {
        const uint8_t swallow = swallow_;
        swallow_ = 0;
        if (swallow != 0 && packet->code == swallow) return 0;
        const bool fieldEnd = packet->code == stream::kDelimitedCode && packet->subcode == stream::kDelimitedFieldEndSub;
        const bool recordEnd =
            packet->code == stream::kDelimitedCode && packet->subcode == stream::kDelimitedRecordEndSub;
        if (!fieldEnd && !recordEnd) return process();
        swallow_ = fieldEnd ? stream::kHardReturn : stream::kHardPage;
        const CvtPacket original = *packet;
        packet->code = stream::kMergeCodeDC;
        packet->subcode = fieldEnd ? stream::kFieldEndSub : stream::kRecordEndSub;
        packet->count = 0;
        uint16_t status = process();
        if (status == 0 && recordEnd && tabFields_) {
            packet->subcode = stream::kFieldEndSub;
            status = process();
        }
        *packet = original;
        return status;
    }

private:
    static constexpr uint8_t kTabFieldEnds = 0x04 | 0x10;  // the mergeFlags bits that make field ends tabs
    bool tabFields_;
    uint8_t swallow_ = 0;  // the control code that follows the last delimited end, dropped
};

// The export sink of a plan: it counts the quotes that the export will straighten, and
// rewrites the delimited ends on their way when the plan merges them.
class PlanSink final : public ExportSink {
public:
    PlanSink(const ConversionPlan& plan, TextLayers* layers)
        : filter_(plan.mergeFlags), merge_(plan.mergeDelimitedEnds), layers_(layers) {}
    uint16_t Put(CvtContext* ctx) override {
        layers_->NoteExportPacket(*ctx->packet);
        if (merge_) return PutMerged(ctx);
        return ExportSink::Put(ctx);
    }

private:
    // Out of line, so that the common path (nothing merged) stays short.
    [[gnu::noinline]] uint16_t PutMerged(CvtContext* ctx) {
        return filter_.Deliver(ctx->packet, [&] { return ExportSink::Put(ctx); });
    }

    MergeEndsFilter filter_;
    bool merge_;
    TextLayers* layers_;
};

// One run of a plan: the shapes, and the first failure in words.
struct PlanRun {
    const ConversionPlan& plan;
    Host& host;
    ProgressHook* progress;
    std::string failure;  // empty while all goes well
    const CodePageCharacterModel* model = nullptr;  // the document page of stream input's strings
    TextLayers* layers = nullptr;                // the account of what the export straightens

    void Fail(const std::string& message) {
        if (failure.empty()) failure = message;
    }

    void SetExportDelimiters() { ApplyDelimiters(host, plan.exportDelimiters); }

    // The statuses of the import's Process: the normal ends, the odd byte, a read error.
    void CheckImportEnd(uint16_t status) {
        if (IsNormalEnd(status)) return;
        if (status == kStatusOddByte) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", host.input()->oddByte());
            Fail(plan.inputName + ": odd number of bytes (" + std::to_string(host.input()->BytesRead()) +
                 "): the last byte " + byte + " at offset " + std::to_string(host.input()->BytesRead() - 1) +
                 " is half a word and was not converted");
        } else if (status == kStatusReadError) {
            Fail(host.input()->error().empty() ? plan.inputName + ": read error" : host.input()->error());
        } else {
            Fail(plan.inputName + ": the import (" + plan.from.label + ") stopped with status " + StatusText(status));
        }
    }

    void CheckInit(uint16_t status, const FormatChoice& format, const char* side) {
        if (status != 0)
            Fail(std::string("the ") + side + " (" + format.label + ") could not start: status " + StatusText(status));
    }

    void CheckClose(uint16_t status, const FormatChoice& format, const char* side) {
        if (status != 0)
            Fail(std::string("the ") + side + " (" + format.label + ") ended with status " + StatusText(status));
    }

    void CheckExportStop(uint16_t status) {
        if (status != 0)
            Fail(plan.outputName + ": the export (" + plan.to.label + ") stopped with status " + StatusText(status));
    }

    // Two threads where the plan and the machine allow them: not with the instrumented
    // services (their counts and faults belong to the one Host the caller armed), not where the
    // ends of a delimited input are merged on the way, and only when a library on both sides can
    // be loaded a second time. Transcoding streams are no obstacle: the input's calls the model
    // on the import's thread, the output's on the export's, as the drivers' MapCharIn and
    // MapCharOut do, and the plan's model keeps what both sides share under its own lock.
    std::unique_ptr<DriverModule> secondInstance;
    std::string secondInstanceError;  // why it could not be loaded, and the chain ran on one thread

    // The threads of a plan that leaves the choice: two where a second core is free and the
    // input is at least kTwoThreadsFrom bytes (or of unknown size, as a pipe), for every pair of
    // driver formats. Below that the second thread costs more than it gains: its start, its
    // blocks and the hand-over of what is often a single block. Paired runs, two threads against
    // one: 3 KB to 256 KB of text -> scriva-text 1-5% slower, 256 KB of CSV 19% slower, 1 MB of
    // CSV 2% slower and 1 MB of text 8% faster, 3 MB of text 20% faster.
    // Delimited text to delimited text takes one: its millions of small packets cost the
    // hand-over more than the second thread saves (20 MB of CSV, paired: two threads 0.88x the
    // speed of one, at 1.5 cores).
    static constexpr int64_t kTwoThreadsFrom = 2 << 20;
    unsigned AutomaticThreads() const {
        if (plan.from.id == kDelimitedFormat && plan.to.id == kDelimitedFormat) return 1;
        const int64_t size = host.input() != nullptr ? host.input()->Size() : -1;
        if (size >= 0 && size < kTwoThreadsFrom) return 1;
        return SecondCoreFree() ? 2 : 1;
    }

    // A side fault keeps two threads on: its Host is that side's alone. A fault the caller
    // armed on the run's Host keeps one.
    const DriverModule* TwoThreadExportModule() {
        const unsigned threads = plan.threads != 0 ? plan.threads : plan.sideFault ? 2 : AutomaticThreads();
        const bool armedByCaller = host.services() != ServiceTable::Fast && !ImportFault();
        if (threads < 2 || plan.mergeDelimitedEnds || armedByCaller) return nullptr;
        if (plan.to.module != plan.from.module) return plan.to.module;
        std::string error;
        secondInstance = DriverModule::LoadSeparate(plan.to.module->path(), &error);
        if (!secondInstance) secondInstanceError = error.empty() ? plan.to.module->path() + ": cannot be loaded" : error;
        return secondInstance.get();
    }

    bool ImportFault() const { return plan.sideFault && !plan.sideFault->exportSide; }
    bool ExportFault() const { return plan.sideFault && plan.sideFault->exportSide; }

    // Arms the plan's side fault on the Host that runs its side.
    void ArmSideFault(Host& side) {
        const SideFault& f = *plan.sideFault;
        (void)side.FailCall(f.service, f.nth, f.status, f.fromThenOn);
        faultHost = &side;
    }
    Host* faultHost = nullptr;  // the Host the side fault is armed on
    uint32_t faultCalls = 0;    // its calls of the fault's service, once the run is over

    // The export on a Host of its own, with the plan's settings, the plan's model (its state
    // that both sides reach is locked inside it) and the run's output.
    ChainStatus RunTwoThreads(const DriverModule& exportModule, ChainHooks hooks) {
        Host exportHost;
        if (ExportFault()) ArmSideFault(exportHost);
        ApplyPlan(plan, exportHost);
        exportHost.SetCharacterModel(&host.characterModel());
        exportHost.SetOutput(host.TakeOutput());
        hooks.beforeExportInit = [this](Host& exporting) { ApplyDelimiters(exporting, plan.exportDelimiters); };
        // What the export straightens is noted as each packet passes, as the one-thread sink does.
        struct QuoteTap : PacketSink {
            TextLayers* layers;
            uint16_t Put(CvtContext* ctx) override {
                if (layers != nullptr) layers->NoteExportPacket(*ctx->packet);
                return 0;
            }
        } tap;
        tap.layers = layers;
        // A third thread decodes transcoded input ahead of the import, where a third core is
        // free; the progress line then follows what the import was given, on the import's thread.
        const bool ahead = layers != nullptr && CoresFree(3) && layers->DecodeAhead();
        if (ahead && hooks.progress != nullptr)
            hooks.progress->FollowPosition([layers = layers] { return layers->InputBytesRead(); });
        const ChainStatus status = RunChainOnTwoThreads(*plan.from.module, plan.from.id, exportModule, plan.to.id,
                                                        host, exportHost, hooks, &tap);
        if (ahead && hooks.progress != nullptr) hooks.progress->FollowPosition(nullptr);
        host.SetOutput(exportHost.TakeOutput());
        if (faultHost == &exportHost) {
            faultCalls = exportHost.Calls(plan.sideFault->service);
            faultHost = nullptr;
        }
        CheckRefusals(exportHost);
        if (exportHost.LiveBlocks() != 0)
            Fail("a driver left " + std::to_string(exportHost.LiveBlocks()) + " state block(s) unreleased");
        if (!exportHost.allocationErrors().empty())
            Fail("a driver misused the allocator: " + exportHost.allocationErrors().front());
        return status;
    }

    void DriverToDriver() {
        ChainHooks hooks;
        hooks.beforeExportInit = [this](Host&) { SetExportDelimiters(); };
        hooks.progress = progress;
        PlanSink sink(plan, layers);
        const DriverModule* exportModule = TwoThreadExportModule();
        // A side fault on the run's Host: the import's, or the one Host of a one-thread chain.
        if (ImportFault() || (ExportFault() && exportModule == nullptr)) ArmSideFault(host);
        const ChainStatus status =
            exportModule != nullptr
                ? RunTwoThreads(*exportModule, hooks)
                : RunChain(*plan.from.module, plan.from.id, *plan.to.module, plan.to.id, host, &sink, hooks);
        CheckInit(status.import.init, plan.from, "import");
        if (status.import.init != 0) return;
        CheckInit(status.exportSide.init, plan.to, "export");
        if (status.exportSide.init != 0) return;
        CheckOutput();
        if (status.exportSide.process != 0) CheckExportStop(status.exportSide.process);
        else CheckImportEnd(status.import.process);
        CheckClose(status.import.close, plan.from, "import");
        CheckClose(status.exportSide.close, plan.to, "export");
    }

    void DriverToStream() {
        DumpSink dump(host.output());
        ProgressSink sink(&dump, progress);
        PacketSink* const previous = host.sink();
        host.SetSink(&sink);
        const RunStatus status = RunImport(*plan.from.module, host, plan.from.id);
        host.SetSink(previous);
        dump.Finish();
        host.output()->Flush();
        CheckInit(status.init, plan.from, "import");
        if (status.init != 0) return;
        CheckOutput();
        CheckImportEnd(status.process);
        CheckClose(status.close, plan.from, "import");
    }

    // Reads the text form line by line; each packet goes to deliver, which returns a status.
    template <typename Deliver>
    void ReadStream(Deliver deliver) {
        std::string line;
        uint16_t readStatus = 0;
        size_t lineNumber = 0;
        std::vector<Packet> packets;
        while (ReadLine(*host.input(), &line, &readStatus)) {
            ++lineNumber;
            packets.clear();
            std::string why;
            if (!LoadStreamLine(line, &packets, &why, model)) {
                Fail(plan.inputName + ": line " + std::to_string(lineNumber) + ", " + why);
                return;
            }
            for (const Packet& packet : packets) {
                if (progress != nullptr) progress->Tick();
                if (const uint16_t status = deliver(packet)) {
                    if (host.output()->status() == 0) CheckExportStop(status);
                    return;
                }
            }
        }
        if (readStatus != 0)
            Fail(host.input()->error().empty() ? plan.inputName + ": read error" : host.input()->error());
    }

    void StreamToDriver() {
        CvtContext* ctx = host.context();
        host.toDir().formatId = plan.to.id;
        SetExportDelimiters();
        const uint16_t init = plan.to.module->InitTo(ctx);
        CheckInit(init, plan.to, "export");
        if (init != 0) return;
        MergeEndsFilter filter(plan.mergeFlags);
        ReadStream([&](const Packet& packet) {
            LoadPacket(packet, &host.packet());
            layers->NoteExportPacket(host.packet());
            if (!plan.mergeDelimitedEnds) return host.toDir().Process(ctx);
            return filter.Deliver(&host.packet(), [&] { return host.toDir().Process(ctx); });
        });
        const uint16_t close = host.toDir().Close(ctx);
        host.output()->Flush();
        CheckOutput();
        CheckClose(close, plan.to, "export");
    }

    void StreamToStream() {
        ReadStream([&](const Packet& packet) {
            const std::string text = DumpPacket(packet) + "\n";
            uint16_t status = 0;
            for (char c : text) status = host.output()->WriteByte(static_cast<uint8_t>(c));
            return status;
        });
        host.output()->Flush();
        CheckOutput();
    }

    // The host's own account of the output: once a write failed, the conversion failed. A
    // write that the output itself failed explains every later status; an injected failure
    // leaves the drivers' statuses to tell it, and CheckWrites to catch it where none does.
    void CheckOutput() {
        if (host.output()->status() == 0) return;
        const std::string& error = host.output()->error();
        if (error.empty()) return;
        failure.clear();
        Fail(error);
    }

    void CheckWrites() {
        if (host.output()->status() != 0)
            Fail(plan.outputName + ": a write failed with status " + StatusText(host.output()->status()));
    }

    // The host's own account of the packets: one it refused is missing from the output, even
    // where the import had no status left to tell it with.
    void CheckRefusals(const Host& side) {
        if (side.refusedPacket() != 0)
            Fail(plan.outputName + ": a packet of the import was refused with status " +
                 StatusText(side.refusedPacket()) + "; the output lacks it");
        if (side.madeUpMapping() != 0)
            Fail(plan.outputName + ": a character was mapped to the failed status " +
                 StatusText(side.madeUpMapping()) + "; the output is not the input's");
    }

    void CheckBlocks() {
        if (host.LiveBlocks() != 0)
            Fail("a driver left " + std::to_string(host.LiveBlocks()) + " state block(s) unreleased");
        if (!host.allocationErrors().empty()) Fail("a driver misused the allocator: " + host.allocationErrors().front());
    }
};

}  // namespace

namespace {

// The first block of a plain-text import's input, which the Host's input holds to replay it;
// empty for other imports. False with *failure set when the input cannot be read.
bool ReadFirstBlockOf(const ConversionPlan& plan, Host& host, std::string_view* block, bool* whole,
                      std::string* failure) {
    if (!ReadsPlainText(plan.from) || host.input() == nullptr) return true;
    std::unique_ptr<InputStream> source = host.TakeInput();
    std::string error;
    const bool read = ReadFirstBlock(&source, kFirstBlockSize, block, whole, &error);
    host.SetInput(std::move(source));
    if (!read) *failure = error.empty() ? plan.inputName + ": read error" : error;
    return read;
}

// What lies past a first block that is all ASCII, where the plan asks for the encoding to be
// found: the file read again from its start up to its first other byte; for an input that
// cannot be read again (standard input, a pipe), only that. Nothing for other blocks.
std::optional<LaterLook> LookPastAsciiOf(const ConversionPlan& plan, Host& host, std::string_view block, bool whole) {
    if (whole || !plan.text.detect || !ReadsPlainText(plan.from) || host.input() == nullptr) return std::nullopt;
    if (std::any_of(block.begin(), block.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
        return std::nullopt;
    LaterLook later;
    std::string error;
    std::unique_ptr<InputStream> again =
        plan.input != "-" && host.input()->Size() >= 0 ? FileInput(plan.input, &error) : nullptr;
    if (!again || !LookPastAscii(*again, block.size(), &later.block, &later.offset, &later.whole)) {
        later.block.clear();
        later.possible = again != nullptr;
    }
    return later;
}

}  // namespace

ConversionResult RunPlan(const ConversionPlan& given, Host& host, ProgressHook* progress) {
    ConversionResult result;
    std::string_view block;
    bool whole = false;
    if (!ReadFirstBlockOf(given, host, &block, &whole, &result.failure)) return result;
    const std::optional<LaterLook> later = LookPastAsciiOf(given, host, block, whole);
    const ResolvedPlan resolved = ResolvePlan(given, block, whole, later ? &*later : nullptr);
    const ConversionPlan& plan = resolved.plan;
    result.findings = resolved.findings;
    // The text layers own the character model and the transcoding streams.
    TextLayers text(plan);
    if (!text.SetUp(host, &result.failure)) return result;
    // A dump says which page its code-page-dependent values belong to when it was found.
    const bool pageFound = result.findings.documentPageChosen != 0 || result.findings.documentPageOfEncoding != 0;
    if (pageFound && plan.to.stream && host.output() != nullptr) {
        const std::string comment = "# document page " + std::to_string(plan.text.documentPage) + "\n";
        host.output()->WriteBlock(reinterpret_cast<const uint8_t*>(comment.data()), comment.size());
    }
    const CodePageCharacterModel& model = text.model();
    const CharacterModel* const previousModel = &host.characterModel();
    host.SetCharacterModel(&model);
    ApplyPlan(plan, host);
    PlanRun run{plan, host, progress, {}, &model, &text};
    // With one driver, the run's Host is its side's (DriverToDriver arms a chain's).
    if (plan.sideFault && (plan.from.stream || plan.to.stream)) run.ArmSideFault(host);
    if (!plan.from.stream && !plan.to.stream) run.DriverToDriver();
    else if (!plan.from.stream) run.DriverToStream();
    else if (!plan.to.stream) run.StreamToDriver();
    else run.StreamToStream();
    run.CheckBlocks();
    run.CheckWrites();
    run.CheckRefusals(host);
    host.SetCharacterModel(previousModel);
    result.failure = run.failure;
    result.findings.secondInstanceError = run.secondInstanceError;
    result.bytesIn = host.input()->BytesRead();
    result.bytesOut = host.output()->BytesWritten();
    result.replacementsIn = model.replacementsIn();
    result.replacementsOut = model.replacementsOut();
    if (run.faultHost != nullptr) run.faultCalls = run.faultHost->Calls(plan.sideFault->service);
    result.sideFaultCalls = run.faultCalls;
    text.Conclude(host, &result);
    return result;
}

}  // namespace cvt
