// cvthost's words for what a conversion found and lost: the notes (what the host found and
// chose, told unless --quiet), the warnings (told after a successful conversion) and the
// failure of a strict conversion, each naming the option that changes it.
#pragma once

#include <string>
#include <vector>

#include "host/findings.h"
#include "host/plan.h"

namespace cvt::cli {

// "FILE: read as UTF-8 (...)", "FILE: document page N (...)", "FILE: record delimiter ...".
std::vector<std::string> NoteLines(const ConversionPlan& plan, const Findings& findings);

// What --progress adds after the progress line: a chain that ran on one thread where two were
// planned, and why.
std::vector<std::string> ProgressLines(const ConversionPlan& plan, const Findings& findings);

// "warning: ..." lines: the first block's delimited-text findings, an early end mark, then
// each kind of loss.
std::vector<std::string> WarningLines(const ConversionPlan& plan, const Findings& findings);

// The failure as cvthost tells it: a strict conversion's first loss, else the host's words.
std::string FailureLine(const ConversionPlan& plan, const ConversionResult& result);

}  // namespace cvt::cli
