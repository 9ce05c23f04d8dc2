// The conversion pipeline.
//
// Four shapes, all one pass over the input:
//   driver -> driver   the import's PutPacket hands each packet to the export's Process
//   driver -> stream   each packet the import puts is written as one line of the text form
//   stream -> driver   each line read is one packet for the export's Process
//   stream -> stream   each line is parsed and written again
// Nothing is kept but the current packet, so memory stays constant whatever the file size.
// The output goes to a temporary file that replaces the target only when every status of the
// run is a good one: the drivers', the output stream's own account of failed writes, and the
// host's account of the state blocks.
#include "cli/convert.h"

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/formats.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "host/conversion.h"
#include "host/host.h"
#include "host/iconv_character_model.h"
#include "host/statuses.h"
#include "host/stream_text.h"

namespace cvt::cli {
namespace {

void Say(const std::string& message) { std::fprintf(stderr, "cvthost: %s\n", message.c_str()); }

int UsageError(const std::string& message) {
    Say(message);
    std::fprintf(stderr, "Try 'cvthost convert --help'.\n");
    return kExitUsage;
}

std::string StatusText(uint16_t status) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", status);
    const char* meaning = nullptr;
    switch (status) {
    case kStatusEndOfInput: meaning = "end of input"; break;
    case kStatusReadError: meaning = "read error"; break;
    case kStatusWriteError: meaning = "write error"; break;
    case kStatusNoMemory: meaning = "out of memory"; break;
    case kStatusOddByte: meaning = "odd byte at the end"; break;
    case kStatusStopped: meaning = "stopped"; break;
    case kStatusBadArgument: meaning = "bad argument to a host service"; break;
    case 0x8229: meaning = "end mark"; break;
    default: break;
    }
    return meaning ? std::string(hex) + " (" + meaning + ")" : std::string(hex);
}

// Names as 16-bit strings: the UTF-8 text converted to the target code page's bytes, one
// character a byte, because the date export writes the low byte of each character.
bool EncodeNames(const std::vector<std::string>& names, uint16_t codePage, std::vector<std::u16string>* out,
                 std::string* error) {
    const std::string target = IconvCharacterModel::IconvName(codePage);
    iconv_t cd = iconv_open(target.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *error = "the names cannot be converted to code page " + std::to_string(codePage);
        return false;
    }
    bool ok = true;
    for (const std::string& name : names) {
        std::string in = name;
        std::string bytes(name.size() * 4 + 8, '\0');
        char* ip = in.data();
        size_t il = in.size();
        char* op = bytes.data();
        size_t ol = bytes.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) ||
            iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) {
            *error = "the name '" + name + "' cannot be written in code page " + std::to_string(codePage);
            ok = false;
            break;
        }
        bytes.resize(bytes.size() - ol);
        std::u16string chars;
        for (unsigned char c : bytes) chars.push_back(c);
        out->push_back(chars);
    }
    iconv_close(cd);
    return ok;
}

// Passes each packet on and keeps the progress line going.
class ProgressSink : public PacketSink {
public:
    ProgressSink(PacketSink* next, Progress* progress) : next_(next), progress_(progress) {}
    uint16_t Put(CvtContext* ctx) override {
        progress_->Tick();
        return next_->Put(ctx);
    }

private:
    PacketSink* next_;
    Progress* progress_;
};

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

struct Run {
    const ConvertOptions& options;
    Host& host;
    const Format& from;
    const Format& to;
    const std::string& inputName;
    const std::string& outputName;
    Progress& progress;
    std::string failure;  // empty while all goes well

    void Fail(const std::string& message) {
        if (failure.empty()) failure = message;
    }

    // The export copies the strings at its init: give it its own where they differ.
    void SetExportDelimiters() {
        host.SetDelimiters(options.toFieldDelimiter.value_or(options.fieldDelimiter),
                           options.toRecordDelimiter.value_or(options.recordDelimiter),
                           options.toQuote.value_or(options.quote), options.strip);
    }

    // The statuses of the import's Process: the normal ends, the odd byte, a read error.
    void CheckImportEnd(uint16_t status) {
        if (IsNormalEnd(status)) return;
        if (status == kStatusOddByte) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", host.input()->oddByte());
            Fail(inputName + ": odd number of bytes (" + std::to_string(host.input()->BytesRead()) +
                 "): the last byte " + byte + " at offset " + std::to_string(host.input()->BytesRead() - 1) +
                 " is half a word and was not converted");
        } else if (status == kStatusReadError) {
            Fail(host.input()->error().empty() ? inputName + ": read error" : host.input()->error());
        } else {
            Fail(inputName + ": the import (" + from.label + ") stopped with status " + StatusText(status));
        }
    }

    void CheckInit(uint16_t status, const Format& format, const char* side) {
        if (status != 0)
            Fail(std::string("the ") + side + " (" + format.label + ") could not start: status " + StatusText(status));
    }

    void CheckClose(uint16_t status, const Format& format, const char* side) {
        if (status != 0)
            Fail(std::string("the ") + side + " (" + format.label + ") ended with status " + StatusText(status));
    }

    void DriverToDriver() {
        CvtContext* ctx = host.context();
        host.fromDir().formatId = from.id;
        host.toDir().formatId = to.id;
        const uint16_t importInit = from.module->InitFr(ctx);
        CheckInit(importInit, from, "import");
        if (importInit != 0) return;
        SetExportDelimiters();
        const uint16_t exportInit = to.module->InitTo(ctx);
        CheckInit(exportInit, to, "export");
        if (exportInit != 0) {
            host.fromDir().Close(ctx);
            return;
        }
        ExportSink exportSink;
        ProgressSink sink(&exportSink, &progress);
        host.SetSink(&sink);
        const uint16_t process = host.fromDir().Process(ctx);
        const uint16_t importClose = host.fromDir().Close(ctx);
        host.SetSink(nullptr);
        const uint16_t exportClose = host.toDir().Close(ctx);
        host.output()->Flush();
        CheckOutput();
        if (exportSink.firstStatus != 0)
            Fail(outputName + ": the export (" + to.label + ") stopped with status " +
                 StatusText(exportSink.firstStatus));
        else
            CheckImportEnd(process);
        CheckClose(importClose, from, "import");
        CheckClose(exportClose, to, "export");
    }

    void DriverToStream() {
        DumpSink dump(host.output());
        ProgressSink sink(&dump, &progress);
        host.SetSink(&sink);
        const RunStatus status = RunImport(*from.module, host, from.id);
        host.SetSink(nullptr);
        host.output()->Flush();
        CheckInit(status.init, from, "import");
        if (status.init != 0) return;
        CheckOutput();
        CheckImportEnd(status.process);
        CheckClose(status.close, from, "import");
    }

    // Reads the text form line by line; each packet goes to deliver, which returns a status.
    template <typename Deliver>
    void ReadStream(Deliver deliver) {
        std::string line;
        uint16_t readStatus = 0;
        size_t lineNumber = 0;
        while (ReadLine(*host.input(), &line, &readStatus)) {
            ++lineNumber;
            std::vector<Packet> packets;
            std::string why;
            if (!LoadStream(line, &packets, &why)) {
                const std::string prefix = "line 1: ";
                if (why.rfind(prefix, 0) == 0) why = why.substr(prefix.size());
                Fail(inputName + ": line " + std::to_string(lineNumber) + ": " + why);
                return;
            }
            for (const Packet& packet : packets) {
                progress.Tick();
                if (const uint16_t status = deliver(packet)) {
                    if (host.output()->status() == 0)
                        Fail(outputName + ": the export (" + to.label + ") stopped with status " + StatusText(status));
                    return;
                }
            }
        }
        if (readStatus != 0)
            Fail(host.input()->error().empty() ? inputName + ": read error" : host.input()->error());
    }

    void StreamToDriver() {
        CvtContext* ctx = host.context();
        host.toDir().formatId = to.id;
        SetExportDelimiters();
        const uint16_t init = to.module->InitTo(ctx);
        CheckInit(init, to, "export");
        if (init != 0) return;
        ReadStream([&](const Packet& packet) {
            LoadPacket(packet, &host.packet());
            return host.toDir().Process(ctx);
        });
        const uint16_t close = host.toDir().Close(ctx);
        host.output()->Flush();
        CheckOutput();
        CheckClose(close, to, "export");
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

    // The host's own account of the output: once a write failed, the conversion failed.
    void CheckOutput() {
        if (host.output()->status() == 0) return;
        const std::string& error = host.output()->error();
        failure.clear();  // the write failure explains every later status
        Fail(error.empty() ? outputName + ": write error" : error);
    }

    void CheckBlocks() {
        if (host.LiveBlocks() != 0)
            Fail("a driver left " + std::to_string(host.LiveBlocks()) + " state block(s) unreleased");
        if (!host.allocationErrors().empty()) Fail("a driver misused the allocator: " + host.allocationErrors().front());
    }
};

// CVTHOST_FAIL_CALL=SERVICE:N:STATUS makes the Nth call of a host service fail with STATUS
// (a trailing "+" fails every call from the Nth on): a testing aid that shows how cvthost
// reports a driver status that is not the normal end of a conversion.
bool ArmFault(Host& host, std::string* error) {
    const char* setting = std::getenv("CVTHOST_FAIL_CALL");
    if (setting == nullptr || *setting == '\0') return true;
    std::string text = setting;
    const bool fromThenOn = !text.empty() && text.back() == '+';
    if (fromThenOn) text.pop_back();
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    unsigned long nth = 0, status = 0;
    if (second != std::string::npos && ParseNumber(text.substr(first + 1, second - first - 1), 0xFFFFFFFFul, &nth) &&
        nth > 0 && ParseNumber(text.substr(second + 1), 0xFFFF, &status) && status != 0) {
        const std::string name = text.substr(0, first);
        for (size_t i = 0; i < kServiceCount; ++i) {
            const Service service = static_cast<Service>(i);
            if (name == ServiceName(service)) {
                host.FailCall(service, static_cast<uint32_t>(nth), static_cast<uint16_t>(status), fromThenOn);
                return true;
            }
        }
    }
    *error = "CVTHOST_FAIL_CALL: expected SERVICE:N:STATUS, for example PutPacket:2:0x8006, not '" +
             std::string(setting) + "'";
    return false;
}

}  // namespace

int RunConvert(const ConvertOptions& o) {
    std::string error;
    // Usage first: nothing is opened while the command line is wrong.
    Format from, to;
    if (!ResolveFormat(o.from, Direction::Import, nullptr, &from, &error)) return UsageError(error);
    if (!ResolveFormat(o.to, Direction::Export, nullptr, &to, &error)) return UsageError(error);
    uint16_t fromCodePage = 0, toCodePage = 0;
    if (!IconvCharacterModel::ResolveCodePage(o.codePage, &fromCodePage, &error)) return UsageError("--code-page: " + error);
    if (!IconvCharacterModel::ResolveCodePage(o.toCodePage.empty() ? o.codePage : o.toCodePage, &toCodePage, &error))
        return UsageError("--to-code-page: " + error);
    for (uint16_t cp : {fromCodePage, toCodePage})
        if (!IconvCharacterModel::CheckAvailable(cp, &error)) {
            Say(error);
            return kExitFailure;
        }
    std::vector<std::u16string> monthNames, weekdayNames;
    if (!o.monthNames.empty() && !EncodeNames(o.monthNames, toCodePage, &monthNames, &error))
        return UsageError("--month-names: " + error);
    if (!o.weekdayNames.empty() && !EncodeNames(o.weekdayNames, toCodePage, &weekdayNames, &error))
        return UsageError("--weekday-names: " + error);

    Modules modules;
    if (!from.stream || !to.stream) {
        if (!LoadModules(o.modules, &modules, &error)) {
            Say(error);
            return kExitFailure;
        }
        if (!ResolveFormat(o.from, Direction::Import, &modules, &from, &error)) return UsageError(error);
        if (!ResolveFormat(o.to, Direction::Export, &modules, &to, &error)) return UsageError(error);
    }

    const std::string inputName = o.input == "-" ? "standard input" : o.input;
    std::unique_ptr<InputStream> input =
        o.input == "-" ? FdInput(STDIN_FILENO, "standard input") : FileInput(o.input, &error);
    if (!input) {
        Say(error);
        return kExitFailure;
    }
    OutputFile output;
    if (!output.Open(o.output, &error)) {
        Say(error);
        return kExitFailure;
    }

    IconvCharacterModel model(fromCodePage);
    int result = kExitSuccess;
    {
        Host host;
        host.SetCharacterModel(&model);
        host.fromDir().codePage = fromCodePage;
        host.fromDir().lineWidth = static_cast<uint16_t>(o.lineWidth * 120);
        host.fromDir().options = o.endMarkIsCharacter ? 0x04 : 0x00;
        host.toDir().codePage = toCodePage;
        host.SetDelimiters(o.fieldDelimiter, o.recordDelimiter, o.quote, o.strip);
        const DateTime date = o.date ? *o.date : CurrentDate();
        host.SetDate(date.year, date.month, date.day, date.weekday, date.hour, date.minute);
        if (!monthNames.empty()) host.SetMonthNames(monthNames);
        if (!weekdayNames.empty()) host.SetWeekdayNames(weekdayNames);
        host.SetMergeFlags(o.mergeFlags);
        host.SetInput(std::move(input));
        host.SetOutput(output.TakeStream());

        if (!ArmFault(host, &error)) {
            Say(error);
            return kExitUsage;
        }

        Progress progress(host.input(), !o.quiet && (o.progress || isatty(STDERR_FILENO)));
        Run run{o, host, from, to, inputName, output.name(), progress, {}};
        if (!from.stream && !to.stream) run.DriverToDriver();
        else if (!from.stream) run.DriverToStream();
        else if (!to.stream) run.StreamToDriver();
        else run.StreamToStream();
        run.CheckBlocks();
        progress.Finish();
        host.SetOutput(nullptr);
        if (!run.failure.empty()) {
            Say(run.failure);
            result = kExitFailure;
        }
    }
    if (result != kExitSuccess) {
        output.Abandon();
        if (o.output != "-") Say(output.name() + ": not written");
        return result;
    }
    if (!output.Commit(&error)) {
        Say(error);
        return kExitFailure;
    }
    if (model.replacementsIn() != 0)
        Say("warning: " + std::to_string(model.replacementsIn()) + " code(s) of " + inputName +
            " have no character in code page " + std::to_string(fromCodePage) + " and were replaced");
    if (model.replacementsOut() != 0)
        Say("warning: " + std::to_string(model.replacementsOut()) + " character(s) have no code in code page " +
            std::to_string(toCodePage) + " and were written as '?'");
    return kExitSuccess;
}

}  // namespace cvt::cli
