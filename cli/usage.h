// The help texts of cvthost.
#pragma once

namespace cvt::cli {

extern const char kMainHelp[];     // cvthost --help
extern const char kConvertHelp[];  // cvthost convert --help
extern const char kDumpHelp[];     // cvthost dump --help
extern const char kShortUsage[];   // after a usage error

}  // namespace cvt::cli
