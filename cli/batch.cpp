// The batch mode. The options common to every file are checked once, by planning a conversion
// with them, before anything starts. Then up to -j workers ("cvthost batch-worker convert ...
// --report -") each take one file after another: the batch writes a job's output and input
// names to a worker, and the worker converts the file exactly as "cvthost convert -o OUTPUT
// INPUT" would, with its modules loaded once, and writes back its messages and its report line.
#include "cli/batch.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "cli/formats.h"
#include "cli/messages.h"
#include "cli/convert.h"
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

// The string after "key": in a report line (one without escapes, as encoding names are), "" when
// it is missing or null.
std::string TextField(const std::string& json, const std::string& key) {
    const std::string opening = "\"" + key + "\":\"";
    const size_t at = json.find(opening);
    if (at == std::string::npos) return "";
    const size_t from = at + opening.size(), to = json.find('"', from);
    return to == std::string::npos ? "" : json.substr(from, to - from);
}

// What a finished job said: its report line and its messages.
struct Outcome {
    bool ok = false;
    std::string report;  // the JSON line, with its line end
    std::string error;   // the first message that is not a warning
};

// said is what the worker wrote for the job; status its exit status, and ended how its worker
// ended when it did not finish the job ("" when it did).
Outcome Collect(const Job& job, const std::string& said, int status, const std::string& ended) {
    Outcome outcome;
    size_t start = 0;
    while (start < said.size()) {
        size_t end = said.find('\n', start);
        if (end == std::string::npos) end = said.size();
        const std::string line = said.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '{') {
            outcome.report = line + "\n";
        } else if (outcome.error.empty() && line.rfind("cvthost: ", 0) == 0 &&
                   line.rfind("cvthost: warning: ", 0) != 0) {
            outcome.error = line.substr(9);
        }
    }
    outcome.ok = status == 0 && ended.empty();
    if (!outcome.ok && outcome.error.empty()) outcome.error = ended.empty() ? "exit status " + std::to_string(status) : ended;
    if (outcome.report.empty() || !ended.empty())
        outcome.report = "{\"input\":" + JsonString(job.input) + ",\"output\":" + JsonString(job.output) +
                         ",\"status\":\"" + (outcome.ok ? "ok" : "failed") +
                         "\",\"bytes_in\":0,\"bytes_out\":0,\"replacements\":0,\"encoding\":null,\"document_page\":null,\"error\":" +
                         (outcome.ok ? std::string("null") : JsonString(outcome.error)) + "}\n";
    return outcome;
}

// A worker process and the two pipes to it: jobs go in, what each job says comes back.
struct Worker {
    platform::Process process;
    int jobs = -1;     // write end of its standard input
    int said = -1;     // read end of its standard output and standard error
    std::string held;  // read from said beyond the end of the last job
};

bool StartWorker(const std::vector<std::string>& args, Worker* worker, std::string* error) {
    int in[2], out[2];
    if (!platform::MakePipe(in)) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (!platform::MakePipe(out)) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        platform::CloseFile(in[0]);
        platform::CloseFile(in[1]);
        return false;
    }
    platform::ProcessStart start;
    start.program = platform::ProgramPath();
    start.args = args;
    start.input = in[0];
    start.output = out[1];
    start.error = out[1];
    const bool started = platform::StartProcess(start, &worker->process, error);
    platform::CloseFile(in[0]);
    platform::CloseFile(out[1]);
    if (!started) {
        platform::CloseFile(in[1]);
        platform::CloseFile(out[0]);
        return false;
    }
    worker->jobs = in[1];
    worker->said = out[0];
    worker->held.clear();
    return true;
}

// Ends a worker: no more jobs, and waits for it. Its exit status, with *how it ended.
int EndWorker(Worker* worker, std::string* how) {
    platform::CloseFile(worker->jobs);
    char buffer[4096];
    while (platform::ReadSome(worker->said, buffer, sizeof buffer) > 0) {
    }
    platform::CloseFile(worker->said);
    worker->jobs = worker->said = -1;
    return platform::WaitForProcess(&worker->process, how);
}

// Hands a job to a worker: its output and input names, each ended by a NUL byte.
bool SendJob(Worker* worker, const Job& job) {
    const std::string request = job.output + '\0' + job.input + '\0';
    return platform::WriteAll(worker->jobs, request.data(), request.size());
}

// Reads what the worker says for its next job up to the job's end mark; false when the worker
// ends (or its pipe fails) before that, with what it said so far.
bool ReadOutcome(Worker* worker, std::string* said, int* status) {
    std::string& text = worker->held;
    for (;;) {
        const size_t mark = text.find('\0');
        if (mark != std::string::npos && mark + 1 < text.size()) {
            *said = text.substr(0, mark);
            *status = text[mark + 1] - '0';
            text.erase(0, mark + 2);
            return true;
        }
        char buffer[4096];
        const long n = platform::ReadSome(worker->said, buffer, sizeof buffer);
        if (n <= 0) {
            *said = text;
            text.clear();
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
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
            if (report_ >= 0) platform::CloseFile(report_);
            return kExitFailure;
        }
        PlanJobs();
        // The files refused are told before anything runs.
        for (const Job& job : jobs_) {
            if (job.problem.empty()) queue_.push_back(&job);
            else Failed(job, job.problem);
        }
        platform::PassStopsToChildren();
        feeders_ = std::min<size_t>(options_.jobs, queue_.size());
        std::vector<std::thread> feeders;
        for (size_t i = 0; i < feeders_; ++i) feeders.emplace_back([this] { Feed(); });
        for (std::thread& feeder : feeders) feeder.join();
        if (report_ >= 0) platform::CloseFile(report_);
        // Stopped by a signal: the workers have ended and removed their temporary files; the
        // batch ends as the signal would have ended it.
        if (const int signal = platform::StopSignal(); signal != 0) platform::EndByStopSignal(signal);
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
        const platform::FileKind kind = platform::KindOf(options_.outDir);
        if (kind == platform::FileKind::Missing) {
            if (!platform::MakeFolder(options_.outDir)) {
                *error = options_.outDir + ": cannot make the folder: " + std::strerror(errno);
                return false;
            }
        } else if (kind != platform::FileKind::Folder) {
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

    // One worker, run by a thread of the batch: it takes the next file until none is left
    // (or a stop has come), and a new worker takes the place of one that has ended. The files go
    // to worker processes rather than to threads of the batch, each with module instances of its
    // own: a conversion that crashes or hangs takes only its own process with it, a stop reaches
    // each conversion as the signal that removes its temporary file, and the drivers, whose
    // calls may never overlap in one loaded library, need no copy per thread.
    //
    // A worker holds the file it converts and the next one, so that it never waits for the
    // batch between two files. When it ends before a file is done, that file fails and the one
    // it held but had not begun goes to the next worker.
    void Feed() {
        Worker worker;
        bool running = false;
        std::deque<const Job*> sent;   // handed to the worker, in order
        std::deque<const Job*> again;  // handed to a worker that ended before it began them
        for (;;) {
            while (sent.size() < 2) {
                const Job* job = nullptr;
                if (!again.empty() && platform::StopSignal() == 0) {
                    job = again.front();
                    again.pop_front();
                } else if ((job = Next(!sent.empty())) == nullptr) {
                    break;
                }
                std::string error;
                if (!running && !StartWorker(WorkerArgs(), &worker, &error)) {
                    Failed(*job, error);
                    continue;
                }
                running = true;
                sent.push_back(job);
                if (!SendJob(&worker, *job)) break;  // the worker has ended: the read below tells how
            }
            if (sent.empty()) break;
            std::string said;
            int status = kExitFailure;
            if (ReadOutcome(&worker, &said, &status)) {
                Finished(*sent.front(), Collect(*sent.front(), said, status, ""));
                sent.pop_front();
                continue;
            }
            std::string how;
            const int exit = EndWorker(&worker, &how);
            running = false;
            Finished(*sent.front(), Collect(*sent.front(), said, exit,
                                            how.empty() ? "its worker ended with status " + std::to_string(exit) : how));
            sent.pop_front();
            again.insert(again.end(), sent.begin(), sent.end());
            sent.clear();
        }
        if (running) {
            std::string how;
            EndWorker(&worker, &how);
        }
    }

    // The next file to convert; nullptr when none is left or a stop has come. A file to hold
    // ahead is given only while there are more files left than workers, so that no worker
    // waits idle while another holds two.
    const Job* Next(bool ahead) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (platform::StopSignal() != 0 || next_ >= queue_.size()) return nullptr;
        if (ahead && queue_.size() - next_ <= feeders_) return nullptr;
        return queue_[next_++];
    }

    std::vector<std::string> WorkerArgs() const {
        std::vector<std::string> args = {kWorkerCommand, command_};
        args.insert(args.end(), options_.passThrough.begin(), options_.passThrough.end());
        if (options_.threads == 0 && !ChildrenHaveTwoCoresEach()) args.insert(args.end(), {"--threads", "1"});
        args.insert(args.end(), {"--quiet", "--report", "-"});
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

    void Finished(const Job& job, const Outcome& outcome) {
        if (!outcome.ok) {
            Failed(job, outcome.error, outcome.report);
            return;
        }
        // The page a stored file needs to be read back, beside what its input was read as.
        std::string read;
        if (const std::string encoding = TextField(outcome.report, "encoding"); !encoding.empty())
            read = "read as " + encoding + ", document page " + std::to_string(Field(outcome.report, "document_page")) +
                   ", ";
        std::string line = job.input + " -> " + job.output + ": converted (" + read +
                           std::to_string(Field(outcome.report, "bytes_in")) + " bytes in, " +
                           std::to_string(Field(outcome.report, "bytes_out")) + " bytes out";
        if (const unsigned long long replaced = Field(outcome.report, "replacements"))
            line += ", " + std::to_string(replaced) + " replaced";
        std::lock_guard<std::mutex> lock(mutex_);
        WriteReport(outcome.report);
        if (!options_.quiet) Say(line + ")");
    }

    // A file that failed, with its report line (made here when none is given).
    void Failed(const Job& job, const std::string& error, const std::string& report = "") {
        std::lock_guard<std::mutex> lock(mutex_);
        ++failures_;
        Say(job.input + ": failed: " + error);
        WriteReport(!report.empty() ? report
                                    : "{\"input\":" + JsonString(job.input) + ",\"output\":" + JsonString(job.output) +
                                          ",\"status\":\"failed\",\"bytes_in\":0,\"bytes_out\":0,\"replacements\":0,"
                                          "\"encoding\":null,\"document_page\":null,\"error\":" + JsonString(error) +
                                          "}\n");
    }

    // Appends a line to the report (the caller holds the lock).
    void WriteReport(const std::string& line) {
        if (report_ >= 0 && !platform::WriteAll(report_, line.data(), line.size()) && !reportFailed_) {
            reportFailed_ = true;
            Say(options_.report + ": cannot write the report: " + std::strerror(errno));
        }
    }

    const ConvertOptions& options_;
    const std::string command_;
    std::string extension_;
    std::vector<Job> jobs_;
    std::vector<const Job*> queue_;  // the files to convert, in order
    size_t next_ = 0;                // the next of queue_ to hand to a worker
    size_t feeders_ = 0;             // the workers running at once
    std::mutex mutex_;               // over next_, the report, the messages and failures_
    int report_ = -1;
    bool reportFailed_ = false;
    unsigned failures_ = 0;
};

}  // namespace

int RunBatch(const ConvertOptions& options, const std::string& command) { return Batch(options, command).Run(); }

namespace {

// Reads the next job from standard input: false at its end.
bool ReadJob(std::string* held, std::string* output, std::string* input) {
    for (;;) {
        const size_t first = held->find('\0');
        const size_t second = first == std::string::npos ? first : held->find('\0', first + 1);
        if (second != std::string::npos) {
            *output = held->substr(0, first);
            *input = held->substr(first + 1, second - first - 1);
            held->erase(0, second + 1);
            return true;
        }
        char buffer[4096];
        const long n = platform::ReadSome(platform::kStandardInput, buffer, sizeof buffer);
        if (n <= 0) return false;
        held->append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

int RunBatchWorker(const std::vector<std::string>& args) {
    if (args.empty() || (args[0] != "convert" && args[0] != "dump")) {
        Say("batch-worker: expected convert or dump");
        return kExitUsage;
    }
    ConvertOptions options;
    std::string error;
    if (ParseConvertArgs({args.begin() + 1, args.end()}, args[0] == "dump", &options, &error) != ParseResult::Run) {
        Say("batch-worker: " + error);
        return kExitUsage;
    }
    platform::UseBinaryMode(platform::kStandardInput);
    Modules modules;  // loaded by the first job's plan, kept for the next
    std::string held, output, input;
    while (ReadJob(&held, &output, &input)) {
        ConvertOptions job = options;
        job.inputs = {input};
        job.output = output;
        CommandPlan plan;
        plan.modules = std::move(modules);
        int status = BuildPlan(job, &plan, &error);
        if (status == kExitSuccess) status = RunConvert(plan);
        else Say(error);
        modules = std::move(plan.modules);
        std::fflush(stdout);
        const char end[2] = {'\0', static_cast<char>('0' + status)};
        if (!platform::WriteAll(platform::kStandardOutput, end, sizeof end)) return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace cvt::cli
