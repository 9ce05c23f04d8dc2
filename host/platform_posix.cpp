// The platform layer on Linux: dlopen, /proc/self/exe, open(2) and mkostemp, rename(2),
// posix_spawn and the signals that stop a program.
#include "host/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

// POSIX leaves it to the program to declare this one. StartProcess hands it on as it is when a
// start changes no variables, and EnvironmentFor reads it to build a changed copy.
extern char** environ;

namespace cvt::platform {

// The header's extern declaration gives these constants external linkage. A const defined without
// one would be private to this file, and the rest of the host would not link.
const char kModuleSuffix[] = ".so";
const char kPathSeparators[] = "/";

bool IsSeparator(char c) { return c == '/'; }

size_t FolderLength(const std::string& path) {
    // The separator counts as part of the folder, so "a/b.txt" has its slash at 1 and gives 2, and
    // "/b.txt" gives 1.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

bool IsRelative(const std::string& path) { return path.empty() || path[0] != '/'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

namespace {

// The in-memory copies loaded, with the descriptor each is open by: it stays open while the copy
// is loaded, since the loader knows a library by its name first and a descriptor's number, once
// closed, names the next copy.
std::mutex& CopiesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<void*, int>& Copies() {
    static std::map<void*, int> copies;
    return copies;
}

// A copy of the library in memory, loaded beside the first: the loader takes it as a library of
// its own (its own variables), sharing the process's C library. Null when the copy cannot be made.
void* OpenInMemory(const std::string& path) {
    const int fd = memfd_create("cvt-module", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    std::ifstream from(path, std::ios::binary);
    char buffer[64 * 1024];
    bool copied = static_cast<bool>(from);
    while (copied && from) {
        from.read(buffer, sizeof buffer);
        const std::streamsize n = from.gcount();
        for (std::streamsize done = 0; done < n;) {
            const ssize_t written = write(fd, buffer + done, static_cast<size_t>(n - done));
            if (written <= 0) {
                copied = false;
                break;
            }
            done += written;
        }
    }
    void* handle = copied && from.eof() ? dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL)
                                        : nullptr;
    if (handle == nullptr) {
        close(fd);
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(CopiesMutex());
    Copies().emplace(handle, fd);
    return handle;
}

// A second instance of a library: a copy of its file, which the loader takes as a library of
// its own. The copy is made in memory where it can be; else (no memfd, no /proc) the library
// goes into a new namespace, which loads a second C library beside it. AddressSanitizer cannot
// follow a library into a namespace of its own, so a sanitized build copies the file to a
// temporary one instead, removed once it is mapped.
void* OpenSeparate(const std::string& path) {
    if (void* handle = OpenInMemory(path)) return handle;
#if defined(__SANITIZE_ADDRESS__)
    const char* folder = std::getenv("TMPDIR");
    std::string copy = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/cvt-module-XXXXXX.so";
    const int fd = mkstemps(copy.data(), 3);
    if (fd < 0) return nullptr;
    std::ifstream from(path, std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
    to.close();
    close(fd);
    void* handle = from && to ? dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    unlink(copy.c_str());
    return handle;
#else
    return dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

}  // namespace

void* OpenLibrary(const std::string& path, bool separate, std::string* error) {
    void* handle = separate ? OpenSeparate(path) : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror gives null when the loader itself reported nothing, as when a sanitized build
        // could not create its copy; the path then serves for the message.
        const char* why = dlerror();
        *error = why != nullptr ? why : path + ": cannot be loaded";
    }
    return handle;
}

void* FindExport(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) {
    dlclose(library);
    const std::lock_guard<std::mutex> lock(CopiesMutex());
    const auto copy = Copies().find(library);
    if (copy == Copies().end()) return;
    close(copy->second);
    Copies().erase(copy);
}

std::string ProgramFolder() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string exe(path, static_cast<size_t>(n));
    const size_t length = FolderLength(exe);
    // Drops the separator that FolderLength counts: "/opt/cvt/cvthost" gives 9 and so "/opt/cvt".
    return length == 0 ? "." : exe.substr(0, length - 1);
}

// O_CLOEXEC keeps the descriptor out of started programs. StartProcess passes on just the three
// streams, as duplicates without that flag.
int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenForWriting(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }

int OpenForAppending(const std::string& path) {
    // With O_APPEND each write goes to the current end of the file, even when another program has
    // written to it in between. The umask still takes bits away from 0644.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

void UseBinaryMode(int) {}

void UseBinaryStandardStreams() {}

FileKind KindOf(const std::string& path, unsigned* mode) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FileKind::Missing;
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
    // type. When stat fails, *mode is left as it was.
    if (mode != nullptr) *mode = st.st_mode & 07777;
    return S_ISDIR(st.st_mode) ? FileKind::Folder : S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

bool CanWrite(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool RemoveFile(const char* path) { return unlink(path) == 0; }

bool IsTerminal(int fd) { return isatty(fd) != 0; }

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

int ReadSymbolicLink(const std::string& path, std::string* text) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    // Some links, such as those in /proc, report size 0, hence the 255. The extra byte shows a
    // link that grew after lstat: for a size of 5 the buffer has 6 bytes, and a readlink that
    // fills all 6 may have cut the text off.
    std::string buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return -1;
    if (static_cast<size_t>(length) >= buffer.size()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    buffer.resize(static_cast<size_t>(length));
    *text = std::move(buffer);
    return 1;
}

int CreateUniqueFile(const std::string& prefix, std::string* path) {
    std::string pattern = prefix + "XXXXXX";
    // mkostemp writes the unique characters into the pattern itself and creates the file with mode
    // 0600, whatever the umask.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) *path = pattern;
    return fd;
}

bool SetFileMode(int fd, unsigned mode) { return fchmod(fd, static_cast<mode_t>(mode)) == 0; }

unsigned DefaultFileMode() {
    // The umask can be read only by setting it, so it is set to 0 and put back at once. A umask of
    // 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool MoveReplacing(const std::string& from, const std::string& to, std::string* error) {
    // rename works within one file system only, so the new file has to be created on the same one
    // as its target.
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

void CatchTerminationSignals(void (*handler)(int)) {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction before {};
        // An ignored signal stays ignored across exec, which is how the setting of nohup is seen
        // here.
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        std::signal(s, handler);
    }
}

std::string ProgramPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("cvthost");
}

namespace {

// The running processes started here, by slot (0 in a free one), which a stop is passed on to.
constexpr size_t kMostProcesses = 1024;
// Atomic because PassOn may interrupt Register or Unregister at any point, and a signal handler
// cannot take a lock.
std::atomic<pid_t> gProcesses[kMostProcesses];
volatile std::sig_atomic_t gStopSignal = 0;

// Runs as a signal handler, so it uses only atomics and kill. The signal is noted before the slots
// are read, while Register fills its slot before it looks at the signal: a stop that arrives
// during a start is seen by at least one of them.
void PassOn(int signal) {
    gStopSignal = signal;
    for (std::atomic<pid_t>& process : gProcesses)
        if (const pid_t pid = process.load(); pid > 0) kill(pid, signal);
}

void Register(pid_t pid) {
    for (std::atomic<pid_t>& process : gProcesses) {
        // Set anew for each slot, because a failed exchange overwrites it with the number found
        // there.
        pid_t free = 0;
        if (process.compare_exchange_strong(free, pid)) break;
    }
    // A stop that came while the process was starting reaches it too.
    if (gStopSignal != 0) kill(pid, gStopSignal);
}

void Unregister(pid_t pid) {
    for (std::atomic<pid_t>& process : gProcesses) {
        pid_t expected = pid;
        if (process.compare_exchange_strong(expected, 0)) break;
    }
}

// This environment less the unset names, with the set entries after it.
std::vector<std::string> EnvironmentFor(const ProcessStart& start) {
    // A set entry does not replace one of the same name, which would leave both in the list. To
    // change a variable, a caller names it in unset as well.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (std::find(start.unset.begin(), start.unset.end(), name) == start.unset.end()) entries.push_back(text);
    }
    entries.insert(entries.end(), start.set.begin(), start.set.end());
    return entries;
}

}  // namespace

bool StartProcess(const ProcessStart& start, Process* process, std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The position in this array is the descriptor number in the new process: 0, 1 and 2.
    const int streams[] = {start.input, start.output, start.error};
    for (int target = 0; target < 3; ++target) {
        if (streams[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, streams[target], target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // These pointers lead into the strings of start, which outlive the call; posix_spawn takes
    // them as non-const but does not change them.
    std::vector<char*> argv = {const_cast<char*>(start.program.c_str())};
    for (const std::string& arg : start.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const bool ownEnvironment = start.unset.empty() && start.set.empty();
    std::vector<std::string> entries = ownEnvironment ? std::vector<std::string>() : EnvironmentFor(start);
    std::vector<char*> envp;
    // The pointers are taken once entries is complete, since adding to it later could move the
    // strings.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // A broken pipe ends the started program as usual, though this one may ignore it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An ignored SIGPIPE, as PassStopsToChildren leaves it, would be inherited through exec.
    // Caught signals need no such step, because exec sets them back to the default.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns the error number itself and does not report through errno, so strerror
    // gets result.
    const int result = posix_spawn(&pid, start.program.c_str(), &actions, &attributes, argv.data(),
                                   ownEnvironment ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        *error = "cannot start " + start.program + ": " + std::strerror(result);
        return false;
    }
    process->id = pid;
    Register(pid);
    return true;
}

int WaitForProcess(Process* process, std::string* how) {
    const pid_t pid = static_cast<pid_t>(process->id);
    Unregister(pid);  // before the wait: a stop never goes to a process that took its number
    int status = 0;
    // A signal that interrupts the wait only starts it again; any other failure means that no
    // status can be had.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *how = std::string("lost track of its process: ") + std::strerror(errno);
            return 128;
        }
    }
    how->clear();
    // A process ended by SIGTERM (15) gives 143, the number a shell would show for it.
    if (WIFSIGNALED(status)) {
        *how = "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Without O_CLOEXEC a started process would hold a copy of the writing end, and the reader would
// not see the end of the data until that process ended too.
bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

long ReadSome(int fd, void* buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

bool WriteAll(int fd, const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // A pipe may take only part of the data: if 4 of 10 bytes are written, the next round goes
        // on with the other 6.
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CloseFile(int fd) { return close(fd) == 0; }

void PassStopsToChildren() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {}, before{};
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        action.sa_handler = PassOn;
        sigemptyset(&action.sa_mask);
        // Lets most interrupted system calls go on by themselves, so a stop does not show up as a
        // read or write error; the program learns of it from StopSignal.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
    // A write to a started process that has just ended fails instead of ending this program.
    std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return gStopSignal; }

void EndByStopSignal(int signal) {
    // The default action must be back before raise, or PassOn would just catch the signal again. A
    // blocked signal would only stay pending, so it is unblocked too. The parent then sees a
    // process ended by that signal, and _exit is reached only if the signal did not end it.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

bool BreakDownTime(std::time_t time, bool utc, std::tm* parts) {
    return (utc ? gmtime_r(&time, parts) : localtime_r(&time, parts)) != nullptr;
}

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// getloadavg returns how many averages it stored, or -1, so only 1 means that *load is set.
bool LoadAverage(double* load) { return getloadavg(load, 1) == 1; }

}  // namespace cvt::platform
