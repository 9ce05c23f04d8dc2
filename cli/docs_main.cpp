// cvthost_docs manual|completion: the texts that the option table makes for the manual page
// and the shell.
#include <cstdio>
#include <string>

#include "cli/usage.h"
#include "host/platform.h"

int main(int argc, char** argv) {
    cvt::platform::UseBinaryStandardStreams();
    const std::string what = argc == 2 ? argv[1] : "";
    if (what == "manual") std::fputs(cvt::cli::ManualOptions().c_str(), stdout);
    else if (what == "completion") std::fputs(cvt::cli::BashCompletion().c_str(), stdout);
    else {
        std::fputs("Usage: cvthost_docs manual|completion\n", stderr);
        return 2;
    }
    return 0;
}
