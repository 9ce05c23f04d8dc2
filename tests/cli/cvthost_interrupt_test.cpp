// A conversion ended by a signal says so on standard error, with what became of its output,
// and leaves no file behind. Signals are POSIX: these run on Linux.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

struct Interrupted {
    int signal = 0;   // the signal that ended cvthost, 0 when it exited
    std::string err;  // its standard error
};

// Starts cvthost reading a pipe that stays open, waits until it has opened its output (a file
// appears in the folder, or for standard output the first byte comes out), sends the signal,
// and collects what it said.
Interrupted Interrupt(const std::vector<std::string>& args, const ScratchDir& dir, bool toFile, int signal) {
    int in[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe failed");
    const std::string out = dir / "stdout", err = dir / "stderr", program = CvthostPath();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[1]);
        const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);  // a cvthost that ended early fails the write, no more
    // More than the first block that cvthost looks at before it converts and than one block of
    // its output, so that a conversion to standard output writes something.
    std::string text;
    while (text.size() < (3u << 20)) text += "a line of text\r\n";
    if (write(in[1], text.data(), text.size()) < 0) throw std::runtime_error("write failed");
    // Waits for the sign, a minute at most: a cvthost that never gives it fails the test.
    for (int waited = 0; waited < 12000; ++waited) {
        const std::vector<std::string> entries = dir.Entries();
        if (toFile ? entries.size() > 2 : std::filesystem::file_size(out) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    close(in[1]);
    std::signal(SIGPIPE, previous);
    Interrupted result;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.err = ReadFile(err);
    return result;
}

TEST(CvthostInterrupt, ALineSaysWhatBecameOfTheOutput) {
    {
        ScratchDir dir;
        const Interrupted r =
            Interrupt({"convert", "-", "-f", "text", "-t", "text", "-o", dir / "out.txt"}, dir, true, SIGINT);
        EXPECT_EQ(r.signal, SIGINT);
        EXPECT_EQ(r.err, "cvthost: interrupted (SIGINT): " + dir / "out.txt" + " not written\n");
        EXPECT_EQ(dir.Entries().size(), 2u);  // stdout and stderr: no temporary file is left
    }
    {
        ScratchDir dir;
        const Interrupted r = Interrupt({"convert", "-", "-f", "text", "-t", "text-unformatted"}, dir, false, SIGTERM);
        EXPECT_EQ(r.signal, SIGTERM);
        EXPECT_EQ(r.err, "cvthost: interrupted (SIGTERM): standard output is incomplete\n");
    }
}

}  // namespace
}  // namespace cvt::testing
#endif
