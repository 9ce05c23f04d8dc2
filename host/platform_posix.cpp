// The platform layer on Linux: dlopen, /proc/self/exe, open(2) and mkostemp, rename(2).
#include "host/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace cvt::platform {

const char kModuleSuffix[] = ".so";
const char kPathSeparators[] = "/";

bool IsSeparator(char c) { return c == '/'; }

size_t FolderLength(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

bool IsRelative(const std::string& path) { return path.empty() || path[0] != '/'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

namespace {

// A second instance of a library: loaded into a new namespace. AddressSanitizer cannot follow a
// library into a namespace of its own, so a sanitized build loads a copy of the file instead,
// which the loader also takes as a library of its own; the copy is removed once it is mapped.
void* OpenSeparate(const std::string& path) {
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
        const char* why = dlerror();
        *error = why != nullptr ? why : path + ": cannot be loaded";
    }
    return handle;
}

void* FindExport(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string exe(path, static_cast<size_t>(n));
    const size_t length = FolderLength(exe);
    return length == 0 ? "." : exe.substr(0, length - 1);
}

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenForWriting(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }

int OpenForAppending(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

void UseBinaryMode(int) {}

void UseBinaryStandardStreams() {}

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

int ReadSymbolicLink(const std::string& path, std::string* text) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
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
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) *path = pattern;
    return fd;
}

bool SetFileMode(int fd, unsigned mode) { return fchmod(fd, static_cast<mode_t>(mode)) == 0; }

unsigned DefaultFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool MoveReplacing(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

void CatchTerminationSignals(void (*handler)(int)) {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        std::signal(s, handler);
    }
}

bool BreakDownTime(std::time_t time, bool utc, std::tm* parts) {
    return (utc ? gmtime_r(&time, parts) : localtime_r(&time, parts)) != nullptr;
}

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool LoadAverage(double* load) { return getloadavg(load, 1) == 1; }

}  // namespace cvt::platform
