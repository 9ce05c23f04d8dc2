// The help texts of cvthost, with the option lists drawn from the option table, and the two
// texts made from the same table for the manual page and the shell.
#pragma once

#include <string>

namespace cvt::cli {

std::string MainHelp();              // cvthost --help
std::string ConvertHelp(bool dump);  // cvthost convert --help, cvthost dump --help
std::string FormatsHelp();           // cvthost formats --help
std::string IdentifyHelp();          // cvthost identify --help
extern const char kShortUsage[];     // after a usage error

// The manual page's OPTIONS section (roff), as docs/cvthost.1 holds it between its markers.
std::string ManualOptions();
// The bash completion script.
std::string BashCompletion();

}  // namespace cvt::cli
