// Processes of the batch mode: starting a copy of cvthost for one conversion and collecting
// what it says until it ends. This is the one place where cvthost starts processes: launch.cpp
// on Linux, launch_windows.cpp on Windows.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace cvt::cli {

// A running copy of cvthost whose standard output and standard error come back through one pipe.
struct ChildProcess {
    pid_t pid = -1;
    int output = -1;     // read end of the pipe; -1 once it is at its end
    std::string said;    // everything the child wrote so far
    int exitStatus = 0;  // once ended: the exit status, or 128 + the signal
    std::string ended;   // once ended: "" after a normal exit, else how it ended
};

// Starts this program with the arguments (without the program name), standard input from
// /dev/null. False with *error when it cannot be started.
bool StartSelf(const std::vector<std::string>& args, ChildProcess* child, std::string* error);

// From now on SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows) no longer end this
// program: each is passed on to every running child and remembered, so that the batch can wait
// for its conversions, which remove their own temporary files, and then end by the signal. A
// signal that this program was started ignoring (nohup) stays ignored.
void PassStopsToChildren();
// The signal caught since PassStopsToChildren, 0 when none.
int StopSignal();
// Ends this program as the signal caught would have ended it.
[[noreturn]] void EndByStopSignal(int signal);

// Reads what the running children write until one of them has ended; returns its index in
// children (its exitStatus and ended are set).
size_t WaitForOne(std::vector<ChildProcess>& children);

}  // namespace cvt::cli
