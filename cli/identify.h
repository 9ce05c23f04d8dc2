// cvthost identify FILE...: a look at files before they are converted. Each file's plan is
// resolved and run as the conversion would run it, into an output that keeps nothing, so that
// what it tells (the encoding read and why, the document page, line ends, a mark, the
// delimiters, and with -t what the conversion would lose and where) is exactly what that
// conversion finds. One line a file, or JSON lines with --report.
#pragma once

#include <string>
#include <vector>

namespace cvt::cli {

// Runs the command on its arguments (those after "identify"); the exit status: 0 when no file
// would lose anything, 1 when any would (or could not be read), 2 for a wrong command line.
int RunIdentify(const std::vector<std::string>& args);

}  // namespace cvt::cli
