// Many files at once: convert -t FORMAT --out-dir DIR FILE... converts each file to the folder
// and reports each. Up to -j worker processes each convert a share of the files one after
// another, with the driver modules loaded once per worker.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace cvt::cli {

// Runs the batch and returns the exit status: 0 when every file converted, 1 when any failed,
// 2 for a wrong command line (then nothing is converted). command is "convert" or "dump".
int RunBatch(const ConvertOptions& options, const std::string& command);

// The command that starts a worker: "cvthost batch-worker convert OPTIONS" (no files).
constexpr const char kWorkerCommand[] = "batch-worker";

// A worker of the batch: reads jobs (an output and an input name, each ended by a NUL byte)
// from standard input and converts each with the options of args (the command, then its
// options), until the end of standard input. What a job says (its messages and its report
// line) goes to standard output, followed by a NUL byte and the job's exit status as one digit.
int RunBatchWorker(const std::vector<std::string>& args);

}  // namespace cvt::cli
