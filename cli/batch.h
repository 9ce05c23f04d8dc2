// Many files at once: convert -t FORMAT --out-dir DIR FILE... runs one conversion per file, each
// in a process of its own (the drivers keep per-library state, so a process converts one file at
// a time), up to -j at the same time, and reports each file.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace cvt::cli {

// Runs the batch and returns the exit status: 0 when every file converted, 1 when any failed,
// 2 for a wrong command line (then nothing is converted). command is "convert" or "dump".
int RunBatch(const ConvertOptions& options, const std::string& command);

}  // namespace cvt::cli
