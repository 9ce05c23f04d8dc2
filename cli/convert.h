// One conversion of cvthost: the plan's input opened, its output written through a temporary
// file, the host's runner between them, and every outcome said on standard error.
#pragma once

#include "cli/plan.h"

namespace cvt::cli {

// Runs the planned conversion and returns the exit status; every message goes to standard
// error.
int RunConvert(const CommandPlan& plan);

}  // namespace cvt::cli
