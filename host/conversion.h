// The runner of a whole conversion plan, which cvthost, its batch mode and the tests share: it
// reads the input's first block, resolves the plan (host/resolve.h), puts the text layers in
// place (host/text_layers.h) and runs the chain (host/chain.h, host/threaded_chain.h).
#pragma once

#include "host/chain.h"
#include "host/findings.h"
#include "host/host.h"
#include "host/plan.h"
#include "host/statuses.h"

namespace cvt {

// Runs the plan on a Host whose input and output streams are set (and whose faults, if any,
// are armed): resolves it from the input's first block, applies its settings and character
// model, converts in one pass in one of four shapes (driver or stream text in, driver or stream
// text out), and checks every status: the drivers', the output stream's account of failed
// writes, and the host's account of the state blocks. The output is flushed; committing it is
// the caller's. What was found and lost is in the result's findings.
ConversionResult RunPlan(const ConversionPlan& plan, Host& host, ProgressHook* progress = nullptr);

}  // namespace cvt
