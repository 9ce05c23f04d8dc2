// The batch mode. The options common to every file are checked once, by planning a conversion
// with them, before anything starts; each file then runs as "cvthost convert ... -o DIR/NAME.EXT
// FILE" with --report - so that its account comes back on its standard output, beside its
// messages.
#include "cli/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <map>
#include <thread>

#include "cli/formats.h"
#include "cli/launch.h"
#include "cli/messages.h"
#include "cli/plan.h"
#include "host/platform.h"

namespace cvt::cli {
namespace {

// One file of the batch.
struct Job {
    std::string input;
    std::string output;
    std::string problem;  // set when the file cannot be converted at all
};

// The output name of an input: its file name without an extension of the table.
std::string BaseName(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && platform::IsSeparator(name.back())) name.pop_back();
    name = name.substr(platform::FolderLength(name));
    // Only an extension that names a format is dropped: "GPL-1.2" keeps its ".2".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0 && !FormatOfExtension(name).empty()) name = name.substr(0, dot);
    return name;
}

// The number after "key": in a report line, 0 when it is missing.
unsigned long long Field(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::strtoull(json.c_str() + at + key.size() + 3, nullptr, 10);
}

// What a finished conversion said: its report line and its messages.
struct Outcome {
    bool ok = false;
    std::string report;  // the JSON line, with its line end
    std::string error;   // the first message that is not a warning
};

Outcome Collect(const Job& job, const ChildProcess& child) {
    Outcome outcome;
    size_t start = 0;
    while (start < child.said.size()) {
        size_t end = child.said.find('\n', start);
        if (end == std::string::npos) end = child.said.size();
        const std::string line = child.said.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '{') {
            outcome.report = line + "\n";
        } else if (outcome.error.empty() && line.rfind("cvthost: ", 0) == 0 &&
                   line.rfind("cvthost: warning: ", 0) != 0) {
            outcome.error = line.substr(9);
        }
    }
    outcome.ok = child.exitStatus == 0 && child.ended.empty();
    if (!outcome.ok && outcome.error.empty())
        outcome.error = child.ended.empty() ? "exit status " + std::to_string(child.exitStatus) : child.ended;
    if (outcome.report.empty() || !child.ended.empty())
        outcome.report = "{\"input\":" + JsonString(job.input) + ",\"output\":" + JsonString(job.output) +
                         ",\"status\":\"" + (outcome.ok ? "ok" : "failed") +
                         "\",\"bytes_in\":0,\"bytes_out\":0,\"replacements\":0,\"error\":" +
                         (outcome.ok ? std::string("null") : JsonString(outcome.error)) + "}\n";
    return outcome;
}

class Batch {
public:
    Batch(const ConvertOptions& options, const std::string& command) : options_(options), command_(command) {}

    int Run() {
        std::string error;
        if (const int status = Check(&error); status != kExitSuccess) {
            Say(error);
            if (status == kExitUsage) std::fprintf(stderr, "Try 'cvthost %s --help'.\n", command_.c_str());
            return status;
        }
        // The report is opened before the folder is made, so that a report that cannot be
        // written stops the batch before it leaves anything behind.
        if (!options_.report.empty()) {
            report_ = platform::OpenForAppending(options_.report);
            if (report_ < 0) {
                Say(options_.report + ": cannot write the report: " + std::strerror(errno));
                return kExitFailure;
            }
        }
        if (!MakeOutDir(&error)) {
            Say(error);
            if (report_ >= 0) close(report_);
            return kExitFailure;
        }
        PlanJobs();
        PassStopsToChildren();
        std::vector<ChildProcess> running;
        std::vector<const Job*> runningJobs;
        for (const Job& job : jobs_) {
            if (StopSignal() != 0) break;
            if (!job.problem.empty()) {
                Failed(job, job.problem);
                continue;
            }
            while (running.size() >= options_.jobs) Finish(running, runningJobs);
            if (StopSignal() != 0) break;
            ChildProcess child;
            if (!StartSelf(ChildArgs(job), &child, &error)) {
                Failed(job, error);
                continue;
            }
            running.push_back(std::move(child));
            runningJobs.push_back(&job);
        }
        while (!running.empty()) Finish(running, runningJobs);
        if (report_ >= 0) close(report_);
        // Stopped by a signal: the running conversions have ended and removed their temporary
        // files; the batch ends as the signal would have ended it.
        if (const int signal = StopSignal(); signal != 0) EndByStopSignal(signal);
        return failures_ == 0 ? kExitSuccess : kExitFailure;
    }

private:
    // The options common to every file, checked by planning one conversion with them.
    int Check(std::string* error) {
        if (options_.to.empty()) {
            *error = "--out-dir needs -t FORMAT: the outputs are named by it";
            return kExitUsage;
        }
        ConvertOptions common = options_;
        common.inputs = {"-"};
        common.output = "-";
        common.report.clear();
        if (common.from.empty()) common.from = "stream";  // each file's own extension decides
        CommandPlan plan;
        if (const int status = BuildPlan(common, &plan, error); status != kExitSuccess) return status;
        Format to;
        ResolveFormat(options_.to, Direction::Export, &to, error);
        extension_ = ExtensionOfFormat(to);
        return kExitSuccess;
    }

    // The output folder, made when it does not exist; false with *error when it cannot be.
    bool MakeOutDir(std::string* error) const {
        struct stat st;
        if (stat(options_.outDir.c_str(), &st) != 0) {
            if (!platform::MakeFolder(options_.outDir)) {
                *error = options_.outDir + ": cannot make the folder: " + std::strerror(errno);
                return false;
            }
        } else if (!S_ISDIR(st.st_mode)) {
            *error = options_.outDir + ": not a folder";
            return false;
        }
        return true;
    }

    // Each input's output, and the files that cannot be converted: standard input, two inputs
    // of one name, an output that would replace any input of the batch. Outputs are held against
    // inputs by the files' identities, not by name (a link, a hard link or another spelling is
    // the same file), all inputs at once: a job is refused whether the input it would replace
    // comes before it on the command line or after.
    void PlanJobs() {
        std::map<platform::FileIdentity, std::string> inputs;  // identity -> the first input with it
        for (const std::string& input : options_.inputs) {
            platform::FileIdentity identity;
            if (input != "-" && platform::IdentifyFile(input, &identity)) inputs.emplace(identity, input);
        }
        std::map<std::string, std::string> outputs;  // output -> the input it is made from
        for (const std::string& input : options_.inputs) {
            Job job{input, platform::JoinPath(options_.outDir, BaseName(input) + extension_), ""};
            platform::FileIdentity identity;
            const auto replaced =
                platform::IdentifyFile(job.output, &identity) ? inputs.find(identity) : inputs.end();
            if (input == "-") {
                job.problem = "standard input cannot be converted with --out-dir";
            } else if (replaced != inputs.end()) {
                platform::FileIdentity own;
                job.problem = platform::IdentifyFile(input, &own) && own == identity
                                  ? job.output + " would replace its own input"
                                  : job.output + " would replace the input " + replaced->second;
            } else if (const auto seen = outputs.find(job.output); seen != outputs.end()) {
                job.problem = job.output + " is already the output of " + seen->second;
            }
            if (job.problem.empty()) outputs.emplace(job.output, input);
            jobs_.push_back(job);
        }
    }

    std::vector<std::string> ChildArgs(const Job& job) const {
        std::vector<std::string> args = {command_};
        args.insert(args.end(), options_.passThrough.begin(), options_.passThrough.end());
        if (options_.threads == 0 && !ChildrenHaveTwoCoresEach()) args.insert(args.end(), {"--threads", "1"});
        args.insert(args.end(), {"--quiet", "--report", "-", "-o", job.output, "--", job.input});
        return args;
    }

    // Whether the conversions that run at once may each take two threads when --threads leaves
    // the choice: only with two cores for each. Children started together all see the same idle
    // cores, so each would take two of them; with -j 8 on 8 cores that is 16 threads on 8 cores,
    // and each hand-over between a child's threads would wait for the scheduler.
    bool ChildrenHaveTwoCoresEach() const {
        const size_t atOnce = std::min<size_t>(options_.jobs, jobs_.size());
        return atOnce <= 1 || 2 * atOnce <= std::thread::hardware_concurrency();
    }

    void Finish(std::vector<ChildProcess>& running, std::vector<const Job*>& runningJobs) {
        const size_t done = WaitForOne(running);
        if (done >= running.size()) {  // nothing to wait for: only when polling fails
            for (const Job* job : runningJobs) Failed(*job, "lost track of its process");
            running.clear();
            runningJobs.clear();
            return;
        }
        const Job& job = *runningJobs[done];
        const Outcome outcome = Collect(job, running[done]);
        running.erase(running.begin() + static_cast<long>(done));
        runningJobs.erase(runningJobs.begin() + static_cast<long>(done));
        WriteReport(outcome.report);
        if (!outcome.ok) {
            ++failures_;
            Say(job.input + ": failed: " + outcome.error);
            return;
        }
        std::string line = job.input + " -> " + job.output + ": converted (" +
                           std::to_string(Field(outcome.report, "bytes_in")) + " bytes in, " +
                           std::to_string(Field(outcome.report, "bytes_out")) + " bytes out";
        if (const unsigned long long replaced = Field(outcome.report, "replacements"))
            line += ", " + std::to_string(replaced) + " replaced";
        if (!options_.quiet) Say(line + ")");
    }

    void Failed(const Job& job, const std::string& error) {
        ++failures_;
        Say(job.input + ": failed: " + error);
        WriteReport("{\"input\":" + JsonString(job.input) + ",\"output\":" + JsonString(job.output) +
                    ",\"status\":\"failed\",\"bytes_in\":0,\"bytes_out\":0,\"replacements\":0,\"error\":" +
                    JsonString(error) + "}\n");
    }

    void WriteReport(const std::string& line) {
        if (report_ >= 0 && write(report_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) &&
            !reportFailed_) {
            reportFailed_ = true;
            Say(options_.report + ": cannot write the report: " + std::strerror(errno));
        }
    }

    const ConvertOptions& options_;
    const std::string command_;
    std::string extension_;
    std::vector<Job> jobs_;
    int report_ = -1;
    bool reportFailed_ = false;
    unsigned failures_ = 0;
};

}  // namespace

int RunBatch(const ConvertOptions& options, const std::string& command) { return Batch(options, command).Run(); }

}  // namespace cvt::cli
