// The import targets. The plain-text import reads the input's bytes in a form drawn from its
// front (format, code page, line width, options, and for the delimited form its four strings);
// the Scriva text-only import reads them as words. A host failure may hit any call of the
// services an import uses. What must hold: init fails only with an injected allocation
// failure, Process ends with a non-zero status (one with which an import normally ends when no
// failure was injected), every packet is one a host can take (run length, count, cleared data),
// the state block is released once, and the formats that select the default form import the
// same packets as 160.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "host/statuses.h"
#include "host/streams.h"

namespace cvt::fuzz {
namespace {

constexpr uint16_t kPlainRunLimit = 2040;
constexpr uint16_t kScrivaRunLimit = 2048;

struct PlainForm {
    uint16_t format;
    uint16_t codePage;
    uint16_t lineWidth;
    uint8_t options;
    std::string field, record, quote, strip;
    bool delimiters = false;
};

struct ImportOutcome {
    RunStatus status;
    std::vector<Packet> packets;
};

ImportOutcome RunPlainImport(const PlainForm& form, const Injection& injection, const std::string& bytes,
                             Problems& problems) {
    Host host;
    host.SetInput(MemoryInput(bytes));
    host.fromDir().codePage = form.codePage;
    host.fromDir().lineWidth = form.lineWidth;
    host.fromDir().options = form.options;
    if (form.delimiters) host.SetDelimiters(form.field, form.record, form.quote, form.strip);
    host.SetCharacterModel(&ModelFor(form.codePage));
    CheckingSink sink(problems, kPlainRunLimit, 0);
    sink.keep = true;
    host.SetSink(&sink);
    Arm(host, injection);
    ImportOutcome outcome;
    outcome.status = RunImport(Plaincnv(), host, form.format);
    outcome.packets = std::move(sink.kept);
    const std::string where = "import " + std::to_string(form.format) + " page " + std::to_string(form.codePage) +
                              ", " + Describe(injection) + ": ";
    const bool allocFails = injection.armed && injection.service == Service::AllocState;
    if (outcome.status.init != 0) {
        problems.Check(allocFails && outcome.status.init == injection.status,
                       where + "init status " + std::to_string(outcome.status.init));
    } else {
        problems.Check(outcome.status.process != 0, where + "Process ended with status 0");
        if (!injection.armed) {
            problems.Check(IsNormalEnd(outcome.status.process),
                           where + "Process status " + std::to_string(outcome.status.process));
            problems.Check(outcome.status.close == 0, where + "Close status " + std::to_string(outcome.status.close));
        }
    }
    CheckBlocks(host, problems);
    return outcome;
}

}  // namespace

int FuzzPlainImport(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    static constexpr uint16_t kFormats[] = {160, 163, 166, 161, 656, 660, 706, 707};
    PlainForm form;
    const uint8_t pick = in.Byte();
    form.format = pick == 0xFF ? in.Word() : kFormats[pick % std::size(kFormats)];
    form.codePage = DrawCodePage(in);
    const uint8_t width = in.Byte();
    // Line widths of 8 to 80 columns most of the time, now and then any 16-bit value.
    form.lineWidth = width == 0xFF ? in.Word() : static_cast<uint16_t>(120 * (8 + width % 73));
    form.options = in.Byte();
    if (form.format == 163) {
        form.delimiters = true;
        form.field = in.String(24);
        form.record = in.String(24);
        form.quote = in.String(8);
        form.strip = in.String(24);
    }
    const Injection injection = DrawInjection(
        in, {Service::ReadByte, Service::UnreadByte, Service::AllocState, Service::FreeState, Service::ClearMemory,
             Service::MapCharIn, Service::PutPacket});
    const std::string bytes = in.Rest();

    Problems problems;
    const ImportOutcome outcome = RunPlainImport(form, injection, bytes, problems);
    // Every format but 163 and 166 selects the form of 160.
    if (form.format != 160 && form.format != 163 && form.format != 166) {
        PlainForm as160 = form;
        as160.format = 160;
        const ImportOutcome same = RunPlainImport(as160, injection, bytes, problems);
        problems.Check(same.packets == outcome.packets && same.status.process == outcome.status.process,
                       "format " + std::to_string(form.format) + " imports other packets than 160");
    }
    problems.Finish();
    return 0;
}

int FuzzScrivaImport(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const Injection injection = DrawInjection(
        in, {Service::ReadWord, Service::AllocBlock, Service::FreeBlock, Service::ClearMemory, Service::PutPacket});
    const std::string bytes = in.Rest();

    Problems problems;
    Host host;
    host.SetInput(MemoryInput(bytes));
    CheckingSink sink(problems, kScrivaRunLimit, 1);
    host.SetSink(&sink);
    Arm(host, injection);
    const RunStatus status = RunImport(Scrivatext(), host, 681);
    const std::string where = "import 681, " + Describe(injection) + ": ";
    if (status.init != 0) {
        problems.Check(injection.armed && injection.service == Service::AllocBlock && status.init == injection.status,
                       where + "init status " + std::to_string(status.init));
    } else {
        problems.Check(status.process != 0, where + "Process ended with status 0");
        if (!injection.armed) {
            const uint16_t end = bytes.size() % 2 == 1 ? kStatusOddByte : kStatusEndOfInput;
            problems.Check(status.process == end, where + "Process status " + std::to_string(status.process));
        }
        problems.Check(status.close == 0, where + "Close status " + std::to_string(status.close));
    }
    CheckBlocks(host, problems);
    problems.Finish();
    return 0;
}

}  // namespace cvt::fuzz
