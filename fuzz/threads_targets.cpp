// One thread against two.
//
// two_threads: a chain of two drivers on two threads, with the packet blocks of a shape drawn
// from the input (their size and number) and a host failure drawn from it on the import's Host
// or on the export's, against the same chain on one thread and one Host with the same failure.
// Where the failed service is one that only that side calls, the two runs make the same calls
// on that side, so the export must see the same packets: the same output bytes, the same
// export statuses, and when the export did not fail the same import statuses. Every run leaves
// no block live on either Host.
//
// plan: a conversion plan with every choice drawn from the input (formats, code pages, line
// width, options, both sides' delimiters, date and names, merge flags, detection, encodings,
// document page, mark, strictness, the record delimiter found and followed, delimited ends
// merged) run through RunPlan on one thread, on two, and with the input handed over in small
// fills: the three must give the same output bytes and the same result.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "host/code_page_character_model.h"
#include "host/platform.h"
#include "host/statuses.h"
#include "host/streams.h"
#include "host/threaded_chain.h"

namespace cvt::fuzz {
namespace {

// A second instance of each module, loaded once, for the export of a chain whose two sides are
// the same library: a chain on two threads must not call into one instance from both. It is a
// copy of the file loaded as a library of its own, beside the first: the instrumented modules
// need the fuzz program's sanitizer and coverage runtimes, which a namespace of their own
// would not see.
const DriverModule& SecondInstance(const DriverModule& module) {
    static std::unique_ptr<DriverModule> plaincnv, scrivatext;
    std::unique_ptr<DriverModule>& second = &module == &Plaincnv() ? plaincnv : scrivatext;
    if (!second) {
        namespace fs = std::filesystem;
        const fs::path copy = fs::temp_directory_path() / ("cvt-fuzz-" + std::to_string(getpid()) + "-" +
                                                           fs::path(module.path()).filename().string());
        std::error_code ec;
        fs::copy_file(module.path(), copy, fs::copy_options::overwrite_existing, ec);
        std::string error = ec ? ec.message() : "";
        if (!ec) second = DriverModule::Load(copy.string(), &error);
        fs::remove(copy, ec);  // the loaded library keeps its pages
        if (!second) {
            std::fprintf(stderr, "fuzz: %s\n", error.c_str());
            std::abort();
        }
    }
    return *second;
}

struct ChainForm {
    const DriverModule& (*from)();
    uint16_t fromId;
    const DriverModule& (*to)();
    uint16_t toId;
};

constexpr ChainForm kChains[] = {
    {&Plaincnv, 160, &Plaincnv, 160},    {&Plaincnv, 160, &Plaincnv, 165},   {&Plaincnv, 163, &Plaincnv, 163},
    {&Plaincnv, 166, &Plaincnv, 164},    {&Plaincnv, 163, &Plaincnv, 160},   {&Plaincnv, 160, &Scrivatext, 681},
    {&Scrivatext, 681, &Plaincnv, 165},  {&Scrivatext, 681, &Scrivatext, 681},
};

// Services that only an import calls, and those that only an export calls: a failure of one
// of them falls at the same call on one Host as on that side's own.
bool ImportOnly(Service s) {
    return s == Service::ReadByte || s == Service::ReadWord || s == Service::UnreadByte || s == Service::PutPacket ||
           s == Service::MapCharIn;
}
bool ExportOnly(Service s) { return s == Service::WriteByte || s == Service::WriteWord || s == Service::MapCharOut; }

struct ChainRun {
    ChainStatus status;
    std::string output;
};

void Prepare(Host& host, uint16_t page, const std::string& input) {
    host.SetCharacterModel(&ModelFor(page));
    host.fromDir().codePage = page;
    host.toDir().codePage = page;
    host.SetInput(MemoryInput(input));
}

std::string Statuses(const ChainStatus& s) {
    char text[96];
    std::snprintf(text, sizeof text, "import %X/%X/%X, export %X/%X/%X", s.import.init, s.import.process,
                  s.import.close, s.exportSide.init, s.exportSide.process, s.exportSide.close);
    return text;
}

}  // namespace

int FuzzTwoThreadChain(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const ChainForm& form = kChains[in.Below(std::size(kChains))];
    const uint16_t page = DrawCodePage(in);
    ChainBlocks blocks;
    blocks.blockSize = kChainMinBlock + in.Word() % 8192;
    blocks.count = 2 + in.Byte() % 4;
    const bool exportSide = (in.Byte() & 1) != 0;
    const std::vector<Service> services = {Service::ReadByte,  Service::UnreadByte, Service::ReadWord,
                                           Service::WriteByte, Service::WriteWord,  Service::AllocState,
                                           Service::FreeState, Service::AllocBlock, Service::FreeBlock,
                                           Service::PutPacket, Service::ClearMemory, Service::MapCharIn,
                                           Service::MapCharOut};
    const Injection injection = DrawInjection(in, services);
    const ExportSettings settings = DrawExportSettings(in);
    const std::string input = in.Rest();
    Problems problems;
    const DriverModule& from = form.from();
    const DriverModule& to = &form.to() == &from ? SecondInstance(from) : form.to();
    const std::string where = std::to_string(form.fromId) + " -> " + std::to_string(form.toId) + " page " +
                              std::to_string(page) + ", " + (exportSide ? "export side " : "import side ") +
                              Describe(injection) + ": ";

    ChainHooks hooks;
    hooks.beforeExportInit = [&](Host& host) { Apply(settings, host); };
    ChainRun two;
    {
        Host importHost, exportHost;
        Prepare(importHost, page, input);
        Prepare(exportHost, page, "");
        auto output = std::make_unique<MemoryOutput>();
        MemoryOutput* out = output.get();
        exportHost.SetOutput(std::move(output));
        Arm(exportSide ? exportHost : importHost, injection);
        two.status = RunChainOnTwoThreads(from, form.fromId, to, form.toId, importHost, exportHost, hooks, nullptr,
                                          blocks);
        two.output = out->bytes();
        CheckBlocks(importHost, problems);
        CheckBlocks(exportHost, problems);
    }
    const bool comparable = !injection.armed || (exportSide ? ExportOnly(injection.service) : ImportOnly(injection.service));
    if (comparable) {
        Host host;
        Prepare(host, page, input);
        auto output = std::make_unique<MemoryOutput>();
        MemoryOutput* out = output.get();
        host.SetOutput(std::move(output));
        Arm(host, injection);
        ChainRun one;
        one.status = RunChain(from, form.fromId, to, form.toId, host, nullptr, hooks);
        one.output = out->bytes();
        CheckBlocks(host, problems);
        problems.Check(one.output == two.output, where + "one thread wrote " + std::to_string(one.output.size()) +
                                                     " bytes, two " + std::to_string(two.output.size()));
        const RunStatus& a = one.status.exportSide;
        const RunStatus& b = two.status.exportSide;
        bool same = a.init == b.init && a.process == b.process && a.close == b.close &&
                    one.status.import.init == two.status.import.init;
        if (a.process == 0) same = same && one.status.import.process == two.status.import.process &&
                                   one.status.import.close == two.status.import.close;
        problems.Check(same, where + "one thread " + Statuses(one.status) + ", two " + Statuses(two.status));
    }
    problems.Finish();
    return 0;
}

namespace {

struct Format {
    bool stream;
    uint16_t id;
    bool scriva;
};

constexpr Format kImports[] = {{false, 160, false}, {false, 163, false}, {false, 166, false}, {false, 161, false},
                               {false, 656, false}, {false, 706, false}, {false, 681, true},  {true, 0, false}};
constexpr Format kExports[] = {{false, 160, false}, {false, 165, false}, {false, 163, false}, {false, 657, false},
                               {false, 164, false}, {false, 681, true},  {true, 0, false}};

// Encodings a plan may name besides the pages.
constexpr const char* kEncodingNames[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UCS-4LE",
                                          "EUC-JP", "SHIFT_JIS", "GB18030", "ISO-2022-JP", "437"};

FormatChoice Choose(const Format& f, bool exporting, bool secondInstance) {
    FormatChoice choice;
    choice.stream = f.stream;
    choice.id = f.id;
    if (!f.stream) {
        const DriverModule& module = f.scriva ? Scrivatext() : Plaincnv();
        choice.module = exporting && secondInstance ? &SecondInstance(module) : &module;
    }
    choice.label = f.stream ? "stream" : std::to_string(f.id);
    return choice;
}

std::optional<TextEncoding> DrawEncoding(FuzzInput& in) {
    const uint8_t pick = in.Byte();
    if (pick % 3 != 0) return std::nullopt;
    TextEncoding encoding;
    std::string error;
    const std::string name = kEncodingNames[(pick / 3) % std::size(kEncodingNames)];
    if (!CodePageCharacterModel::ResolveEncoding(name, &encoding, &error)) return std::nullopt;
    return encoding;
}

DelimiterStrings DrawDelimiters(FuzzInput& in) {
    DelimiterStrings d;
    if ((in.Byte() & 1) == 0) return d;
    d.field = in.String(20);
    d.record = in.String(20);
    d.quote = in.String(6);
    d.strip = in.String(20);
    return d;
}

ConversionPlan DrawPlan(FuzzInput& in) {
    ConversionPlan plan;
    const Format& from = kImports[in.Below(std::size(kImports))];
    const Format& to = kExports[in.Below(std::size(kExports))];
    const bool sameLibrary = !from.stream && !to.stream && from.scriva == to.scriva;
    plan.from = Choose(from, false, false);
    plan.to = Choose(to, true, sameLibrary);
    plan.fromCodePage = DrawCodePage(in);
    plan.toCodePage = DrawCodePage(in);
    const uint8_t width = in.Byte();
    if (width != 0) plan.lineWidth = static_cast<uint16_t>(width < 0xF0 ? width * 60 : in.Word());
    plan.importOptions = in.Byte();
    plan.importDelimiters = DrawDelimiters(in);
    plan.exportDelimiters = DrawDelimiters(in);
    const ExportSettings settings = DrawExportSettings(in);
    if (settings.date) {
        plan.date.year = settings.year;
        plan.date.month = static_cast<uint8_t>(1 + settings.month % 12);
        plan.date.day = static_cast<uint8_t>(1 + settings.day % 31);
        plan.date.weekday = static_cast<uint8_t>(1 + settings.weekday % 7);
        plan.date.hour = static_cast<uint8_t>(settings.hour % 24);
        plan.date.minute = static_cast<uint8_t>(settings.minute % 60);
    }
    plan.monthNames = settings.monthNames;
    plan.weekdayNames = settings.weekdayNames;
    plan.mergeFlags = settings.mergeFlags;
    const uint8_t text = in.Byte();
    plan.text.detect = (text & 0x01) != 0;
    plan.text.bom = (text & 0x02) != 0;
    plan.text.strict = (text & 0x04) != 0;
    plan.text.detectRecordDelimiter = (text & 0x08) != 0;
    plan.text.exportDelimiterFollows = (text & 0x10) != 0;
    plan.mergeDelimitedEnds = (text & 0x20) != 0;
    if ((text & 0x40) != 0) plan.text.documentPage = DrawCodePage(in);
    plan.text.input = DrawEncoding(in);
    plan.text.output = DrawEncoding(in);
    return plan;
}

struct PlanRun {
    ConversionResult result;
    std::string output;
};

PlanRun Run(ConversionPlan plan, unsigned threads, std::unique_ptr<InputStream> input) {
    plan.threads = threads;
    Host host;
    host.SetInput(std::move(input));
    auto output = std::make_unique<MemoryOutput>();
    MemoryOutput* out = output.get();
    host.SetOutput(std::move(output));
    PlanRun run;
    run.result = RunPlan(plan, host);
    run.output = out->bytes();
    return run;
}

// What differs between two results, "" when nothing does.
std::string Differences(const PlanRun& a, const PlanRun& b) {
    std::string d;
    if (a.output != b.output)
        d += " output " + std::to_string(a.output.size()) + " against " + std::to_string(b.output.size()) + " bytes;";
    if (a.result.failure != b.result.failure) d += " failure '" + a.result.failure + "' against '" + b.result.failure + "';";
    if (a.result.bytesIn != b.result.bytesIn || a.result.bytesOut != b.result.bytesOut) d += " byte counts;";
    if (a.result.replacementsIn != b.result.replacementsIn || a.result.replacementsOut != b.result.replacementsOut)
        d += " replacements;";
    if (a.result.failedOnLoss != b.result.failedOnLoss) d += " the failure's cause;";
    const Findings& f = a.result.findings;
    const Findings& g = b.result.findings;
    if (f.encoding != g.encoding || f.documentPageChosen != g.documentPageChosen ||
        f.documentPageLacks != g.documentPageLacks || f.recordDelimiterFound != g.recordDelimiterFound ||
        f.recordDelimiterMissing != g.recordDelimiterMissing)
        d += " findings of the first block;";
    if (f.strayQuote.has_value() != g.strayQuote.has_value() ||
        (f.strayQuote && (f.strayQuote->line != g.strayQuote->line || f.strayQuote->unclosed != g.strayQuote->unclosed)))
        d += " stray quote;";
    if (f.otherLineEnd.has_value() != g.otherLineEnd.has_value() ||
        (f.otherLineEnd && (f.otherLineEnd->line != g.otherLineEnd->line || f.otherLineEnd->end != g.otherLineEnd->end)))
        d += " other line end;";
    if (f.endMark.has_value() != g.endMark.has_value() ||
        (f.endMark && (f.endMark->offset != g.endMark->offset || f.endMark->notRead != g.endMark->notRead)))
        d += " end mark;";
    bool sameLosses = f.losses.size() == g.losses.size();
    for (size_t i = 0; sameLosses && i < f.losses.size(); ++i) {
        const LossFinding& x = f.losses[i];
        const LossFinding& y = g.losses[i];
        sameLosses = x.kind == y.kind && x.count == y.count && x.character == y.character &&
                     x.first.line == y.first.line && x.first.column == y.first.column && x.first.offset == y.first.offset;
    }
    if (!sameLosses) d += " losses;";
    return d;
}

}  // namespace

int FuzzPlan(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const ConversionPlan plan = DrawPlan(in);
    const std::vector<size_t> fills = DrawFills(in);
    const unsigned shapedThreads = 1 + in.Byte() % 2;
    const std::string input = in.Rest();
    Problems problems;
    const std::string where = plan.from.label + " -> " + plan.to.label + ":";
    const PlanRun one = Run(plan, 1, MemoryInput(input));
    const PlanRun two = Run(plan, 2, MemoryInput(input));
    const PlanRun shaped = Run(plan, shapedThreads, std::make_unique<ShapedInput>(input, fills));
    const std::string threads = Differences(one, two);
    problems.Check(threads.empty(), where + " one thread against two:" + threads);
    const std::string fill = Differences(one, shaped);
    problems.Check(fill.empty(), where + " whole input against small fills:" + fill);
    problems.Finish();
    return 0;
}

}  // namespace cvt::fuzz
