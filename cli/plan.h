// The command line resolved once into a plan: formats with their loaded modules, code pages,
// settings, files. Everything that can be wrong with a command line is found here, before
// anything is opened; the runner then only converts.
#pragma once

#include <cstdint>
#include <string>

#include "cli/formats.h"
#include "cli/options.h"
#include "host/conversion.h"

namespace cvt::cli {

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the conversion failed
constexpr int kExitUsage = 2;    // the command line is wrong

struct CommandPlan {
    Modules modules;            // the loaded driver modules that conversion's formats point into
    ConversionPlan conversion;  // what the host's runner does
    bool showProgress = false;  // a progress line on standard error
    bool quiet = false;         // nothing told but warnings and errors
    bool progressOnTerminal = false;  // the line is redrawn in place (else plain lines)
    uint8_t lineEnd = 0;        // every CR LF the export writes becomes this byte (LF or CR); 0: kept
    std::string report;         // --report: where the JSON line goes ("-" standard output)
};

// Resolves the options of one conversion into *plan. kExitSuccess, or kExitUsage /
// kExitFailure with *error set (a usage error: a wrong command line; a failure: modules or code
// page tables missing).
int BuildPlan(const ConvertOptions& options, CommandPlan* plan, std::string* error);

}  // namespace cvt::cli
