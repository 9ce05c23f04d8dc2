// Child processes through posix_spawn, and a poll loop over their pipes.
#include "cli/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

// StartSelf spawns a copy of this program with both output streams on one pipe and records its pid
// in gChildren, and WaitForOne polls the open pipes, gathers their text and reaps the first child
// whose pipe ends. Once PassStopsToChildren has installed PassOn, a stop signal is stored in
// gStopSignal and sent to every pid in the table. The handler and the normal code share only those
// two variables.
extern char** environ;

namespace cvt::cli {
namespace {

std::string SelfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("cvthost");
}

// The children that a stop signal is passed on to, by slot; 0 in a free slot.
constexpr size_t kMostChildren = 1024;
std::atomic<pid_t> gChildren[kMostChildren];
volatile std::sig_atomic_t gStopSignal = 0;

// The signal is stored before the slots are read, while Register fills its slot before it reads
// the signal. Whichever runs first, a child being started is therefore reached by one of them,
// perhaps by both.
void PassOn(int signal) {
    gStopSignal = signal;
    for (std::atomic<pid_t>& child : gChildren)
        if (const pid_t pid = child.load(); pid > 0) kill(pid, signal);
}

void Register(pid_t pid) {
    for (std::atomic<pid_t>& child : gChildren) {
        // A failed exchange overwrites this variable with the pid it found, so it has to be 0
        // again for each slot.
        pid_t free = 0;
        if (child.compare_exchange_strong(free, pid)) break;
    }
    // A stop that came while the child was starting reaches it too.
    if (gStopSignal != 0) kill(pid, gStopSignal);
}

void Unregister(pid_t pid) {
    for (std::atomic<pid_t>& child : gChildren) {
        pid_t expected = pid;
        if (child.compare_exchange_strong(expected, 0)) break;
    }
}

// Waits for the child whose pipe has ended and records how it ended.
void Reap(ChildProcess* child) {
    int status = 0;
    Unregister(child->pid);  // before the wait: a signal never goes to a process that took its number
    // A caught signal can interrupt the wait, and the child would stay a zombie without the retry.
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        child->exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A child ended by SIGTERM, signal 15, gets 143.
        child->exitStatus = 128 + WTERMSIG(status);
        child->ended = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                       strsignal(WTERMSIG(status)) + ")";
    }
}

}  // namespace

void PassStopsToChildren() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {}, before{};
        sigaction(signal, nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;
        action.sa_handler = PassOn;
        sigemptyset(&action.sa_mask);
        // Interrupted reads and waits resume by themselves, but poll is not restarted by this
        // flag, so WaitForOne handles EINTR itself.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() { return gStopSignal; }

// The default action must be back and the signal unblocked before raise, or PassOn would run again
// or the signal would stay pending. The _exit is reached only if raise returns.
void EndByStopSignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

bool StartSelf(const std::vector<std::string>& args, ChildProcess* child, std::string* error) {
    int fds[2];
    // Close-on-exec keeps these ends out of children started later; a copy of the write end there
    // would hold back the end of this pipe. The dup2 copies on the child's standard streams do not
    // carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const std::string path = SelfPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int result = posix_spawn(&child->pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or read would never report the end of the pipe after the
    // child exits.
    close(fds[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (result != 0) {
        close(fds[0]);
        *error = "cannot start " + path + ": " + std::strerror(result);
        return false;
    }
    child->output = fds[0];
    Register(child->pid);
    return true;
}

size_t WaitForOne(std::vector<ChildProcess>& children) {
    for (;;) {
        std::vector<pollfd> polls;
        std::vector<size_t> owners;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i].output < 0) continue;
            polls.push_back({children[i].output, POLLIN, 0});
            owners.push_back(i);
        }
        // With no open pipe the result is children.size(), which is not a valid index, so a caller
        // must check for it.
        if (polls.empty()) return children.size();
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return children.size();
        }
        for (size_t k = 0; k < polls.size(); ++k) {
            // A hang-up without data also sets revents, and the read then returns 0.
            if (polls[k].revents == 0) continue;
            ChildProcess& child = children[owners[k]];
            char buffer[4096];
            const ssize_t n = read(child.output, buffer, sizeof buffer);
            if (n > 0) {
                child.said.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // End of pipe and a read error both finish the child. Other pipes that are ready stay
            // so for the next call.
            close(child.output);
            child.output = -1;
            Reap(&child);
            return owners[k];
        }
    }
}

}  // namespace cvt::cli
