// One conversion of cvthost: an import driver or the stream text form in, an export driver or
// the stream text form out, in one pass and in constant memory.
#pragma once

#include "cli/options.h"

namespace cvt::cli {

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the conversion failed
constexpr int kExitUsage = 2;    // the command line is wrong

// Runs the conversion and returns the exit status; every message goes to standard error.
int RunConvert(const ConvertOptions& options);

}  // namespace cvt::cli
