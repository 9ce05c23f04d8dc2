// The conversion command: opens the plan's files, hands the plan to the host's runner, and
// commits the output only when every status of the run is a good one. The output goes to a
// temporary file that replaces the target only then.
#include "cli/convert.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/output_file.h"
#include "cli/progress.h"
#include "host/host.h"

namespace cvt::cli {
namespace {

void Say(const std::string& message) { std::fprintf(stderr, "cvthost: %s\n", message.c_str()); }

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
            if (name == ServiceName(service) &&
                host.FailCall(service, static_cast<uint32_t>(nth), static_cast<uint16_t>(status), fromThenOn))
                return true;
        }
    }
    *error = "CVTHOST_FAIL_CALL: expected SERVICE:N:STATUS of a service that can fail (all but WideStrLen), "
             "for example PutPacket:2:0x8006, not '" + std::string(setting) + "'";
    return false;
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

}  // namespace

int RunConvert(const CommandPlan& command) {
    const ConversionPlan& plan = command.conversion;
    std::string error;
    std::unique_ptr<InputStream> input =
        plan.input == "-" ? FdInput(STDIN_FILENO, "standard input") : FileInput(plan.input, &error);
    if (!input) {
        Say(error);
        return kExitFailure;
    }
    OutputFile output;
    if (!output.Open(plan.output, &error)) {
        Say(error);
        return kExitFailure;
    }

    // With --strict, standard output is held in a temporary file until the conversion has
    // succeeded, so that a failed one writes nothing there either.
    FILE* const spool = plan.text.strict && plan.output == "-" ? std::tmpfile() : nullptr;
    ConversionResult result;
    {
        Host host;
        host.SetInput(std::move(input));
        host.SetOutput(spool != nullptr ? FdOutput(fileno(spool), output.name()) : output.TakeStream());
        if (!ArmFault(host, &error)) {
            Say(error);
            return kExitUsage;
        }
        Progress progress(host.input(), command.showProgress);
        result = RunPlan(plan, host, &progress);
        progress.Finish();
        host.SetOutput(nullptr);
    }
    if (!command.quiet)
        for (const std::string& note : result.notes) Say(note);
    if (!result.ok()) {
        Say(result.failure);
        output.Abandon();
        if (plan.output != "-") Say(output.name() + ": not written");
        return kExitFailure;
    }
    if (spool != nullptr && !CopySpool(spool, &error)) {
        Say(error);
        return kExitFailure;
    }
    if (!output.Commit(&error)) {
        Say(error);
        return kExitFailure;
    }
    for (const std::string& warning : result.warnings) Say(warning);
    return kExitSuccess;
}

}  // namespace cvt::cli
