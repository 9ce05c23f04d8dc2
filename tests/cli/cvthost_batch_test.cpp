// The batch mode (--out-dir) as a user meets it: a batch stopped by a signal, and outputs that
// would replace one of the batch's inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/cli/cvthost_runner.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#endif

namespace cvt::testing {
namespace {

// The names in a folder, sorted.
std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// A job whose output is one of the batch's inputs (by name, through a link or a second name of
// the same file) is refused before anything runs, whichever comes first on the command line.
TEST(CvthostBatch, NoOutputReplacesAnyInputOfTheBatch) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "out");
    std::filesystem::create_directory(dir / "in");
    WriteFile(dir / "out/x.txt", "mine\r\n");   // the user's file, also an input
    WriteFile(dir / "in/x.wst", std::string("\x41\x00\x42\x00", 4));
    WriteFile(dir / "in/y.wst", std::string("\x43\x00", 2));
    WriteFile(dir / "in/data.txt", "data\r\n");
    std::filesystem::create_hard_link(dir / "in/data.txt", dir / "out/y.txt");  // a second name of data.txt
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<std::string> refused;  // the inputs whose jobs must not run
    };
    std::vector<Case> cases = {
        {"input first", {dir / "out/x.txt", dir / "in/x.wst"}, {dir / "in/x.wst", dir / "out/x.txt"}},
        {"input last", {dir / "in/x.wst", dir / "out/x.txt"}, {dir / "in/x.wst", dir / "out/x.txt"}},
        {"a second name", {dir / "in/y.wst", dir / "in/data.txt"}, {dir / "in/y.wst"}},
    };
    std::vector<std::string> entries = {"data.txt", "x.txt", "y.txt"};
#ifndef _WIN32
    WriteFile(dir / "in/z.wst", std::string("\x44\x00", 2));
    std::filesystem::create_symlink(dir / "in/data.txt", dir / "out/z.txt");
    cases.push_back({"through a link", {dir / "in/data.txt", dir / "in/z.wst"}, {dir / "in/z.wst"}});
    entries.push_back("z.txt");
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"convert", "-t", "text-unformatted", "--out-dir", dir / "out"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const CliResult r = RunCvthost(args);
        EXPECT_EQ(r.exit, 1) << r.err;
        for (const std::string& input : c.refused)
            EXPECT_NE(r.err.find(input + ": failed: "), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir / "out/x.txt"), "mine\r\n");
        EXPECT_EQ(ReadFile(dir / "in/data.txt"), "data\r\n");
    }
    EXPECT_EQ(EntriesOf(dir / "out"), entries);
}

#ifndef _WIN32

// Starts cvthost in the background, its messages into a file; returns its process id.
pid_t StartCvthost(const std::vector<std::string>& args, const std::string& messages) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        dup2(err, 1);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
        const std::string program = CvthostPath();
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Opens a named pipe for writing once a conversion has opened it for reading; -1 after 20 s.
int OpenWhenRead(const std::string& fifo) {
    for (int tries = 0; tries < 2000; ++tries) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Waits until the folder holds count entries; false after 20 s.
bool WaitForEntries(const std::string& folder, size_t count) {
    for (int tries = 0; tries < 2000; ++tries) {
        if (EntriesOf(folder).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A batch stopped by a signal sent to its own process alone (as kill, timeout or a service
// manager send it) stops its running conversions, removes their temporary files, keeps what it
// finished, and ends by that signal; nothing converts after it has ended. The conversions read
// named pipes, so that they are surely running when the signal comes.
TEST(CvthostBatch, ASignalToTheBatchStopsItsConversionsAndEndsTheBatchByIt) {
    std::signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDir dir;
        WriteFile(dir / "done.txt", "finished first\r\n");
        for (const char* fifo : {"a.txt", "b.txt"}) ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
        const pid_t batch = StartCvthost({"convert", "-f", "text", "-t", "scriva-text", "--out-dir", dir / "out", "-j",
                                          "2", dir / "done.txt", dir / "a.txt", dir / "b.txt"},
                                         dir / "messages");
        const int a = OpenWhenRead(dir / "a.txt");
        const int b = OpenWhenRead(dir / "b.txt");
        ASSERT_GE(a, 0) << ReadFile(dir / "messages");
        ASSERT_GE(b, 0);
        // done.wst and the two temporary files.
        ASSERT_TRUE(WaitForEntries(dir / "out", 3)) << ReadFile(dir / "messages");
        ASSERT_EQ(kill(batch, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(batch, &status, 0), batch);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << "\n" << ReadFile(dir / "messages");
        // Nobody reads the pipes any more: the conversions have ended with the batch.
        EXPECT_EQ(write(a, "late\r\n", 6), -1);
        EXPECT_EQ(write(b, "late\r\n", 6), -1);
        close(a);
        close(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(EntriesOf(dir / "out"), std::vector<std::string>{"done.wst"});
    }
}

// The process that the batch started, found among all processes by its parent; -1 after 20 s.
pid_t ChildOf(pid_t parent) {
    for (int tries = 0; tries < 2000; ++tries) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            pid_t ppid = 0;
            fields >> state >> ppid;
            if (ppid == parent) return std::stoi(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// A worker that dies in the middle of a file fails that file alone: a new worker converts the
// rest, each as it would be converted alone, whatever format each file is in.
TEST(CvthostBatch, AWorkerThatDiesFailsItsFileAndTheRestStillConvert) {
    std::signal(SIGPIPE, SIG_IGN);
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "a.txt").c_str(), 0600), 0);
    WriteFile(dir / "b.wst", std::string("\x41\x00\x42\x00\x04\xff", 6));
    WriteFile(dir / "c.txt", "caf\xe9\r\n");
    const pid_t batch = StartCvthost({"convert", "-t", "text-unformatted", "--out-dir", dir / "out", "-f", "text",
                                      dir / "a.txt", dir / "c.txt"},
                                     dir / "messages");
    const int a = OpenWhenRead(dir / "a.txt");
    ASSERT_GE(a, 0);
    const pid_t worker = ChildOf(batch);
    ASSERT_GT(worker, 0);
    ASSERT_EQ(kill(worker, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(batch, &status, 0), batch);
    close(a);
    const std::string messages = ReadFile(dir / "messages");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << messages;
    EXPECT_NE(messages.find(dir / "a.txt: failed: ended by signal 9"), std::string::npos) << messages;
    EXPECT_FALSE(Exists(dir / "out/a.txt"));
    EXPECT_EQ(ReadFile(dir / "out/c.txt"), RunCvthost({"convert", dir / "c.txt", "-f", "text", "-t", "text-unformatted"}).out);
    // One worker, files of two formats one after the other.
    const CliResult mixed = RunCvthost({"convert", "-t", "text", "--out-dir", dir / "mixed", dir / "b.wst", dir / "c.txt"});
    EXPECT_EQ(mixed.exit, 0) << mixed.err;
    EXPECT_EQ(ReadFile(dir / "mixed/b.txt"), RunCvthost({"convert", dir / "b.wst", "-t", "text"}).out);
    EXPECT_EQ(ReadFile(dir / "mixed/c.txt"), RunCvthost({"convert", dir / "c.txt", "-t", "text"}).out);
}

#endif

}  // namespace
}  // namespace cvt::testing
