// The conversion command: opens the plan's files, hands the plan to the host's runner, and
// commits the output only when every status of the run is a good one. The output goes to a
// temporary file that replaces the target only then.
#include "cli/convert.h"

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/findings_text.h"
#include "cli/line_ends.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "host/host.h"
#include "host/platform.h"

namespace cvt::cli {
namespace {

// CVTHOST_FAIL_CALL=[SIDE:]SERVICE:N:STATUS makes the Nth call of a host service fail with
// STATUS (a trailing "+" fails every call from the Nth on): a testing aid that shows how
// cvthost reports a driver status that is not the normal end of a conversion. Without a side
// the fault is armed on the conversion's one Host, which then runs a chain on one thread;
// "import:" or "export:" arms it on that side's Host alone (the plan's side fault), the other
// side keeping the fast services and a chain its two threads.
struct ArmedFault {
    bool armed = false;
    bool side = false;  // armed through the plan
    Service service{};
    uint32_t nth = 0;
};

bool ArmFault(Host& host, ConversionPlan* plan, ArmedFault* armed, std::string* error) {
    const char* setting = std::getenv("CVTHOST_FAIL_CALL");
    if (setting == nullptr || *setting == '\0') return true;
    std::string text = setting;
    const bool fromThenOn = !text.empty() && text.back() == '+';
    if (fromThenOn) text.pop_back();
    std::optional<bool> exportSide;
    for (const char* prefix : {"import:", "export:"}) {
        if (text.rfind(prefix, 0) == 0) {
            exportSide = prefix[0] == 'e';
            text.erase(0, std::strlen(prefix));
        }
    }
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    unsigned long nth = 0, status = 0;
    if (second != std::string::npos && ParseNumber(text.substr(first + 1, second - first - 1), 0xFFFFFFFFul, &nth) &&
        nth > 0 && ParseNumber(text.substr(second + 1), 0xFFFF, &status) && status != 0) {
        const std::string name = text.substr(0, first);
        for (size_t i = 0; i < kServiceCount; ++i) {
            const Service service = static_cast<Service>(i);
            if (name != ServiceName(service) || !Host::CanFail(service)) continue;
            *armed = {true, exportSide.has_value(), service, static_cast<uint32_t>(nth)};
            if (exportSide) {
                plan->sideFault = SideFault{*exportSide, service, static_cast<uint32_t>(nth),
                                            static_cast<uint16_t>(status), fromThenOn};
                return true;
            }
            return host.FailCall(service, static_cast<uint32_t>(nth), static_cast<uint16_t>(status), fromThenOn);
        }
    }
    *error = "CVTHOST_FAIL_CALL: expected [import:|export:]SERVICE:N:STATUS of a service that can fail (all but "
             "WideStrLen), for example PutPacket:2:0x8006, not '" + std::string(setting) + "'";
    return false;
}

// Tells when the armed call never came, so that nothing failed.
void TellUnreachedFault(const ArmedFault& armed, const Host& host, const ConversionResult& result) {
    if (!armed.armed) return;
    const uint32_t calls = armed.side ? result.sideFaultCalls : host.Calls(armed.service);
    if (calls >= armed.nth) return;
    Say("CVTHOST_FAIL_CALL: call " + std::to_string(armed.nth) + " of " + ServiceName(armed.service) +
        " never came (the conversion made " + std::to_string(calls) + "); nothing failed");
}

// Copies the held output to standard output and closes the temporary file.
bool CopySpool(FILE* spool, std::string* error) {
    std::rewind(spool);
    char block[65536];
    bool ok = true;
    for (size_t n; (n = std::fread(block, 1, sizeof block, spool)) > 0;) {
        if (std::fwrite(block, 1, n, stdout) != n) ok = false;
    }
    if (std::fflush(stdout) != 0) ok = false;
    std::fclose(spool);
    if (!ok) *error = "standard output: write error";
    return ok;
}

// The JSON line of --report for one file.
std::string ReportLine(const ConversionPlan& plan, bool ok, const ConversionResult& result, uint64_t bytesOut,
                       const std::string& error) {
    const Findings& f = result.findings;
    std::string line = "{\"input\":" + JsonString(plan.input) + ",\"output\":" + JsonString(plan.output) +
                       ",\"status\":\"" + (ok ? "ok" : "failed") + "\",\"bytes_in\":" +
                       std::to_string(result.bytesIn) + ",\"bytes_out\":" + std::to_string(bytesOut) +
                       ",\"replacements\":" + std::to_string(result.replacementsIn + result.replacementsOut) +
                       ",\"encoding\":" + (f.encodingRead.empty() ? std::string("null") : JsonString(f.encodingRead)) +
                       ",\"document_page\":" + (f.documentPage == 0 ? std::string("null") : std::to_string(f.documentPage)) +
                       ",\"error\":" + (error.empty() ? std::string("null") : JsonString(error)) + "}\n";
    return line;
}

// Appends the line to the report file ("-": standard output) in one write, so that lines of
// conversions running side by side never mix.
void WriteReport(const std::string& report, const std::string& line) {
    if (report.empty()) return;
    const int fd = report == "-" ? platform::kStandardOutput : platform::OpenForAppending(report);
    if (fd < 0) {
        Say(report + ": cannot write the report: " + std::strerror(errno));
        return;
    }
    if (!platform::WriteAll(fd, line.data(), line.size()))
        Say(report + ": cannot write the report: " + std::strerror(errno));
    if (fd != platform::kStandardOutput) platform::CloseFile(fd);
}

}  // namespace

int RunConvert(const CommandPlan& command) {
    ConversionPlan armedPlan = command.conversion;  // with a side fault, when one is armed
    const ConversionPlan& plan = armedPlan;
    std::string error;
    ConversionResult result;
    uint64_t bytesOut = 0;
    // Every way out says what went wrong, and the report has the same first error.
    auto failed = [&](const std::string& message) {
        Say(message);
        WriteReport(command.report, ReportLine(plan, false, result, 0, message));
        return kExitFailure;
    };
    std::unique_ptr<InputStream> input =
        plan.input == "-" ? FdInput(platform::kStandardInput, "standard input") : FileInput(plan.input, &error);
    if (!input) return failed(error);
    OutputFile output;
    if (!output.Open(plan.output, &error)) return failed(error);

    // With --strict, standard output is held in a temporary file until the conversion has
    // succeeded, so that a failed one writes nothing there either.
    FILE* const spool = plan.text.strict && plan.output == "-" ? std::tmpfile() : nullptr;
    {
        Host host;
        host.SetInput(std::move(input));
        std::unique_ptr<OutputStream> target =
            spool != nullptr ? FdOutput(fileno(spool), output.name()) : output.TakeStream();
        LineEndOutput* lineEnds = nullptr;
        if (command.lineEnd != 0) {
            auto layer = std::make_unique<LineEndOutput>(std::move(target), command.lineEnd);
            lineEnds = layer.get();
            host.SetOutput(std::move(layer));
        } else {
            host.SetOutput(std::move(target));
        }
        ArmedFault armed;
        if (!ArmFault(host, &armedPlan, &armed, &error)) {
            Say(error);
            return kExitUsage;
        }
        Progress progress(host.input(), command.showProgress, command.progressOnTerminal);
        // No hook where no progress is shown: the chain then passes each packet without a call.
        result = RunPlan(plan, host, command.showProgress ? &progress : nullptr);
        progress.Finish();
        TellUnreachedFault(armed, host, result);
        bytesOut = result.bytesOut;
        if (lineEnds != nullptr) {
            if (lineEnds->Finish() != 0 && result.ok())
                result.failure = lineEnds->next().error().empty() ? plan.outputName + ": write error"
                                                                  : lineEnds->next().error();
            bytesOut = lineEnds->next().BytesWritten();
        }
        host.SetOutput(nullptr);
    }
    if (command.showProgress)
        for (const std::string& line : ProgressLines(plan, result.findings)) Say(line);
    if (!command.quiet)
        for (const std::string& note : NoteLines(plan, result.findings)) Say(note);
    if (!result.ok()) {
        output.Abandon();
        const std::string failure = FailureLine(plan, result);
        Say(failure);
        if (plan.output != "-") Say(output.name() + ": not written");
        WriteReport(command.report, ReportLine(plan, false, result, 0, failure));
        return kExitFailure;
    }
    if (spool != nullptr && !CopySpool(spool, &error)) return failed(error);
    if (!output.Commit(&error)) return failed(error);
    for (const std::string& warning : WarningLines(plan, result.findings)) Say(warning);
    WriteReport(command.report, ReportLine(plan, true, result, bytesOut, ""));
    return kExitSuccess;
}

}  // namespace cvt::cli
