// The chained target: text -> scriva-text -> text-unformatted, each step one pass in which the
// import's packets go straight to the export's Process. When the first input byte is even the
// rest becomes printable ASCII text with tabs and CR LF line ends (long lines and runs of line
// ends included), which must come back byte for byte with clean statuses; when it is odd the
// rest goes in as it stands, with a host failure at a call drawn from the input, and only the
// invariants are checked: Process of each import ends non-zero, every block is released once.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "host/statuses.h"
#include "host/streams.h"

namespace cvt::fuzz {
namespace {

struct ChainOutcome {
    ChainStatus status;
    std::string output;
};

ChainOutcome Chain(const DriverModule& from, uint16_t fromFormat, const DriverModule& to, uint16_t toFormat,
                   const std::string& input, const Injection& injection, Problems& problems) {
    Host host;
    host.SetInput(MemoryInput(input));
    auto output = std::make_unique<MemoryOutput>();
    MemoryOutput* out = output.get();
    host.SetOutput(std::move(output));
    host.fromDir().codePage = 437;
    host.toDir().codePage = 437;
    Arm(host, injection);
    ChainOutcome outcome;
    outcome.status = RunChain(from, fromFormat, to, toFormat, host);
    outcome.output = out->bytes();
    const std::string where = std::to_string(fromFormat) + " -> " + std::to_string(toFormat) + ", " +
                              Describe(injection) + ": ";
    if (outcome.status.import.init == 0 && outcome.status.exportSide.init == 0)
        problems.Check(outcome.status.import.process != 0, where + "the import's Process ended with status 0");
    CheckBlocks(host, problems);
    return outcome;
}

void ExpectClean(const ChainOutcome& c, const std::string& step, Problems& problems) {
    problems.Check(c.status.import.init == 0 && c.status.exportSide.init == 0, step + ": init failed");
    problems.Check(c.status.import.process == kStatusEndOfInput,
                   step + ": the import ended with " + std::to_string(c.status.import.process));
    problems.Check(c.status.import.close == 0 && c.status.exportSide.process == 0 && c.status.exportSide.close == 0,
                   step + ": a failing status");
}

std::string PrintableText(const std::string& bytes) {
    constexpr size_t kMaxText = 1 << 14;
    std::string text;
    for (unsigned char b : bytes) {
        if (text.size() > kMaxText) break;
        if (b < 0xBE) text += static_cast<char>(0x20 + b % 0x5F);
        else if (b < 0xD0) text += '\t';
        else if (b < 0xF0) text += "\r\n";
        else text.append(150u * (b - 0xEF), static_cast<char>('a' + b % 26));  // a long line
    }
    return text;
}

}  // namespace

int FuzzChain(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool property = (in.Byte() & 1) == 0;
    Problems problems;
    if (property) {
        const std::string text = PrintableText(in.Rest());
        const ChainOutcome words = Chain(Plaincnv(), 160, Scrivatext(), 681, text, Injection{}, problems);
        ExpectClean(words, "text -> scriva-text", problems);
        const ChainOutcome back = Chain(Scrivatext(), 681, Plaincnv(), 165, words.output, Injection{}, problems);
        ExpectClean(back, "scriva-text -> text-unformatted", problems);
        if (back.output != text) {
            size_t at = 0;
            while (at < text.size() && at < back.output.size() && text[at] == back.output[at]) ++at;
            problems.Note("the text did not come back: first difference at byte " + std::to_string(at) + " of " +
                          std::to_string(text.size()));
        }
    } else {
        const std::vector<Service> services = {Service::ReadByte,  Service::UnreadByte, Service::ReadWord,
                                               Service::WriteByte, Service::WriteWord,  Service::AllocState,
                                               Service::FreeState, Service::AllocBlock, Service::FreeBlock,
                                               Service::PutPacket, Service::ClearMemory};
        const Injection first = DrawInjection(in, services);
        const Injection second = DrawInjection(in, services);
        const std::string bytes = in.Rest();
        const ChainOutcome words = Chain(Plaincnv(), 160, Scrivatext(), 681, bytes, first, problems);
        Chain(Scrivatext(), 681, Plaincnv(), 165, words.output, second, problems);
    }
    problems.Finish();
    return 0;
}

}  // namespace cvt::fuzz
