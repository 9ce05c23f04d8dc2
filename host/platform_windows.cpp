// The platform layer on Windows: LoadLibraryA and GetProcAddress, GetModuleFileNameA, files
// opened in binary mode (text mode would turn CR LF into LF and stop at a 0x1A byte), and
// MoveFileExA to replace the output, since rename refuses an existing target there.
#include "host/platform.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace cvt::platform {
namespace {

// The text of a Windows error code, without the trailing line end.
std::string SystemMessage(DWORD code) {
    // System messages end in a full stop and a line end, which are cut off so that the text fits
    // into a longer message. A code without a text gives "error " and its number.
    char text[512];
    // IGNORE_INSERTS is needed because some system texts hold places such as %1, and no arguments
    // are passed to fill them.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(code);
}

}  // namespace

const char kModuleSuffix[] = ".dll";
const char kPathSeparators[] = "/\\";

namespace {

// True when a path starts with a drive: a letter and a colon.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t FolderLength(const std::string& path) {
    // In "C:\\x\\b.txt" the last separator is at 4, which gives 5. "C:b.txt" has none, so its
    // drive counts as the folder and gives 2.
    const size_t separator = path.find_last_of(kPathSeparators);
    if (separator != std::string::npos) return separator + 1;
    return HasDrive(path) ? 2 : 0;
}

bool IsRelative(const std::string& path) { return !HasDrive(path) && (path.empty() || !IsSeparator(path[0])); }

std::string JoinPath(const std::string& folder, const std::string& name) {
    // "C:" and "a.txt" give "C:a.txt", in the current folder of that drive; a separator between
    // them would name the root folder instead.
    if (folder.empty() || IsSeparator(folder.back()) || (folder.size() == 2 && HasDrive(folder))) return folder + name;
    // Takes over the last separator in the folder: "a/b" and "c" give "a/b/c", while "a" and "c"
    // give "a\\c".
    const size_t separator = folder.find_last_of(kPathSeparators);
    return folder + (separator == std::string::npos ? '\\' : folder[separator]) + name;
}

namespace {

// The copies made for separate instances, by module, to be removed when they are closed.
std::mutex gCopiesLock;
// Filled by OpenLibrary and emptied by CloseLibrary, both under the lock. A module without an
// entry was loaded from its own path, and its file must not be deleted.
std::map<HMODULE, std::string> gCopies;

}  // namespace

void* OpenLibrary(const std::string& path, bool separate, std::string* error) {
    std::string load = path;
    if (separate) {
        // Windows loads a library once per process by its name: a copy under another name is a
        // second instance with variables of its own.
        char folder[MAX_PATH + 1];
        char copy[MAX_PATH + 1];
        const DWORD n = GetTempPathA(sizeof folder, folder);
        // GetTempFileNameA with 0 creates an empty file to reserve the name, so CopyFileA gets
        // FALSE, which lets it overwrite that file.
        if (n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "cvt", 0, copy) == 0 ||
            !CopyFileA(path.c_str(), copy, FALSE)) {
            *error = path + ": no copy for a separate instance: " + SystemMessage(GetLastError());
            return nullptr;
        }
        load = copy;
    }
    // No message boxes for a library that cannot be loaded: the error comes back here.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(load.c_str());
    // Read before the error mode is put back, so that no later call can change the code.
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (module == nullptr) {
        *error = path + ": " + SystemMessage(code);
        if (separate) DeleteFileA(load.c_str());
    } else if (separate) {
        // From here on the copy belongs to the map, and CloseLibrary deletes it.
        const std::lock_guard<std::mutex> hold(gCopiesLock);
        gCopies[module] = load;
    }
    return reinterpret_cast<void*>(module);
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
    const HMODULE module = static_cast<HMODULE>(library);
    // The module has to be freed before its copy is deleted, because Windows refuses to delete a
    // library file that is still mapped.
    FreeLibrary(module);
    const std::lock_guard<std::mutex> hold(gCopiesLock);
    const auto copy = gCopies.find(module);
    if (copy != gCopies.end()) {
        DeleteFileA(copy->second.c_str());
        gCopies.erase(copy);
    }
}

std::string ProgramFolder() {
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // When the path does not fit, the function returns the full size of the buffer, so a length of
    // that size means a cut-off path and counts as unknown.
    if (n == 0 || n >= sizeof path) return ".";
    std::string exe(path, n);
    for (char& c : exe) {
        if (c == '\\') c = '/';
    }
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// A folder cannot be opened as a file here at all; it is reported as EISDIR, as on Linux.
int OpenForReading(const std::string& path) {
    // Opening a folder with _open would fail with EACCES, which looks like a missing permission. A
    // path without attributes goes on to _open, which sets errno for it.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return -1;
    }
    // _O_NOINHERIT keeps the descriptor out of started programs. StartProcess makes inheritable
    // copies of the streams it passes on.
    return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int OpenForWriting(const std::string& path) { return _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

int OpenForAppending(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool MakeFolder(const std::string& path) { return _mkdir(path.c_str()) == 0; }

// A standard stream starts in text mode, where each "\n" written becomes CR LF.
void UseBinaryMode(int fd) { _setmode(fd, _O_BINARY); }

void UseBinaryStandardStreams() {
    for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}

FileKind KindOf(const std::string& path, unsigned* mode) {
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return FileKind::Missing;
    if (mode != nullptr) *mode = 0;
    // Regular files and folders each have a bit of their own in these mode values, so testing that
    // bit is enough.
    return (st.st_mode & _S_IFDIR) ? FileKind::Folder : (st.st_mode & _S_IFREG) ? FileKind::Regular : FileKind::Other;
}

// The 2 asks for write permission; a file marked read-only fails here.
bool CanWrite(const std::string& path) { return _access(path.c_str(), 2) == 0; }

bool RemoveFile(const char* path) { return _unlink(path) == 0; }

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
    // An access of 0 asks for the file's data only, not its contents, and with full sharing it
    // works while others have the file open. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not
    // be opened.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    // The two halves of the index make one number: high 1 and low 2 give 0x100000002. *identity is
    // left alone when the call fails.
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (ok)
        *identity = {info.dwVolumeSerialNumber,
                     (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return ok;
}

int ReadSymbolicLink(const std::string&, std::string*) { return 0; }

int CreateUniqueFile(const std::string& prefix, std::string* path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned counter = 0;
    // The process id and the tick count set apart the names of programs running at the same time.
    // The counter, raised on every attempt, sets apart the names within one program.
    unsigned seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned n = seed + 7919u * ++counter;
        std::string name = prefix;
        // Writes six digits in base 36, the lowest first: 37 gives "bb" and then "aaaa", since 37
        // is 1 * 36 + 1.
        for (int i = 0; i < 6; ++i, n /= 36) name += kLetters[n % 36];
        // _O_EXCL makes the call fail when the name exists, so a file of someone else is never
        // opened. Only that failure leads to another name; after 100 of them errno still says
        // EEXIST.
        const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            *path = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool SetFileMode(int, unsigned) { return true; }

unsigned DefaultFileMode() { return 0; }

bool MoveReplacing(const std::string& from, const std::string& to, std::string* error) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    // WRITE_THROUGH returns only once the move has reached the disk.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *error = SystemMessage(GetLastError());
    return false;
}

namespace {

// Backslashes are counted and held back until the next character shows whether they stand before a
// quote. One backslash and a quote become 1 * 2 + 1 = 3 backslashes and the quote, which read back
// as the original two characters.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

}  // namespace

std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = QuoteArgument(program);
    for (const std::string& arg : args) line += " " + QuoteArgument(arg);
    return line;
}

void CatchTerminationSignals(void (*handler)(int)) {
    for (int s : {SIGINT, SIGTERM, SIGBREAK}) std::signal(s, handler);
}

std::string ProgramPath() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string("cvthost.exe");
}

namespace {

// The running processes started here, by slot (0 in a free one), which a stop is passed on to.
// Each has a process group of its own, so that a Ctrl-Break can be sent to it alone.
constexpr size_t kMostProcesses = 1024;
std::atomic<DWORD> gProcesses[kMostProcesses];
// Atomic because Windows calls PassOn on a thread of its own, while the program reads this through
// StopSignal.
std::atomic<int> gStopSignal{0};

// Returning TRUE ends the handling, so the default handler, which would end this program, is not
// reached. Other events, such as closing the console, get FALSE and keep their usual effect.
BOOL WINAPI PassOn(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // Ctrl-C is remembered as SIGINT but passed on as Ctrl-Break: a process started in a group of
    // its own has Ctrl-C switched off, and Ctrl-C cannot be sent to a single group.
    gStopSignal = event == CTRL_C_EVENT ? SIGINT : SIGBREAK;
    for (std::atomic<DWORD>& process : gProcesses)
        if (const DWORD id = process.load(); id != 0) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
    return TRUE;
}

void Register(DWORD id) {
    for (std::atomic<DWORD>& process : gProcesses) {
        // A failed exchange puts the id found into this variable, so every slot needs a fresh 0.
        DWORD free = 0;
        if (process.compare_exchange_strong(free, id)) break;
    }
    // Catches a stop that came before the slot was filled. When PassOn has seen the slot as well,
    // the process gets the event twice.
    if (gStopSignal != 0) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
}

void Unregister(DWORD id) {
    for (std::atomic<DWORD>& process : gProcesses) {
        DWORD expected = id;
        if (process.compare_exchange_strong(expected, 0)) break;
    }
}

// An inheritable copy of a descriptor's handle, or of the null device's for -1.
HANDLE InheritableHandle(int fd, bool forReading) {
    // The TRUE makes the null device's handle inheritable, as the copy made by DuplicateHandle
    // below is. The caller closes either one; the descriptor's own handle stays open and
    // unchanged.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (fd < 0)
        return CreateFileA("NUL", forReading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE own = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return copy;
}

// The environment block of a process: this one's less the unset names, with the set entries.
std::string EnvironmentFor(const ProcessStart& start) {
    std::string block;
    if (char* strings = GetEnvironmentStringsA()) {
        // The strings follow one another, each ended by a zero, and an empty one ends the block.
        for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
            const std::string text = entry;
            // The search starts at 1 because Windows keeps the current folder of each drive in
            // entries whose names begin with '=', such as "=C:=C:\\x", where the name is "=C:".
            const std::string name = text.substr(0, text.find('=', 1));
            if (std::find(start.unset.begin(), start.unset.end(), name) == start.unset.end()) block += text + '\0';
        }
        FreeEnvironmentStringsA(strings);
    }
    for (const std::string& entry : start.set) block += entry + '\0';
    // The extra zero ends the block. It also means that the result is never empty, so StartProcess
    // can take an empty string to mean that this program's environment is passed on.
    return block + '\0';
}

}  // namespace

bool StartProcess(const ProcessStart& start, Process* process, std::string* error) {
    // The inheritable handles exist only while one process starts: a process started at the
    // same time on another thread would otherwise inherit them and hold a pipe open.
    static std::mutex starting;
    std::lock_guard<std::mutex> lock(starting);
    const HANDLE streams[] = {InheritableHandle(start.input, true), InheritableHandle(start.output, false),
                              InheritableHandle(start.error, false)};
    std::string environment;
    if (!start.unset.empty() || !start.set.empty()) environment = EnvironmentFor(start);
    std::string commandLine = CommandLine(start.program, start.args);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    PROCESS_INFORMATION info{};
    bool started = true;
    // One stream without a handle is enough to give up before CreateProcessA is called.
    for (HANDLE stream : streams) started = started && stream != INVALID_HANDLE_VALUE;
    // The TRUE passes on the inheritable handles. The new process group has the process id as its
    // number, which is what PassOn needs to send a Ctrl-Break to it.
    started = started && CreateProcessA(start.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP, environment.empty() ? nullptr : environment.data(),
                                        nullptr, &startup, &info);
    // Kept before the handles are closed, since those calls may set another code.
    const DWORD why = GetLastError();
    for (HANDLE stream : streams)
        if (stream != INVALID_HANDLE_VALUE) CloseHandle(stream);
    if (!started) {
        *error = "cannot start " + start.program + ": " + SystemMessage(why);
        return false;
    }
    CloseHandle(info.hThread);
    // The process handle stays open until WaitForProcess closes it, so each started process has to
    // be waited for once. The slot holds the process id instead.
    process->id = reinterpret_cast<intptr_t>(info.hProcess);
    Register(info.dwProcessId);
    return true;
}

int WaitForProcess(Process* process, std::string* how) {
    const HANDLE handle = reinterpret_cast<HANDLE>(process->id);
    how->clear();
    DWORD code = 0;
    if (WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(handle, &code)) {
        *how = "lost track of its process: " + SystemMessage(GetLastError());
        code = 128;
    } else if (code >= 0xC0000000u) {
        char text[64];
        std::snprintf(text, sizeof text, "ended by exception 0x%08lX", static_cast<unsigned long>(code));
        *how = text;
    }
    // Done while the handle is still open: GetProcessId needs it, and Windows does not give the id
    // to another process before the handle is closed. So no stop can go to a stranger.
    Unregister(GetProcessId(handle));
    CloseHandle(handle);
    process->id = 0;
    return static_cast<int>(code);
}

// _O_NOINHERIT matters most for the writing end: a copy of it in a started process would keep the
// reader from seeing the end of the data.
bool MakePipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) == 0; }

long ReadSome(int fd, void* buffer, size_t size) {
    const int n = _read(fd, buffer, static_cast<unsigned>(size));
    return n;
}

bool WriteAll(int fd, const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // _write may take fewer bytes than asked for, so the loop goes on from where it stopped
        // until nothing is left.
        const int n = _write(fd, at, static_cast<unsigned>(size));
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CloseFile(int fd) { return _close(fd) == 0; }

void PassStopsToChildren() { SetConsoleCtrlHandler(PassOn, TRUE); }

int StopSignal() { return gStopSignal; }

// The status is the same whichever stop was caught, so the parent sees a program ended by Ctrl-C
// even after a Ctrl-Break.
void EndByStopSignal(int) { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

bool BreakDownTime(std::time_t time, bool utc, std::tm* parts) {
    // These take the result first and return 0 on success, the other way round from gmtime_r and
    // localtime_r on Linux.
    return (utc ? gmtime_s(parts, &time) : localtime_s(parts, &time)) == 0;
}

double MonotonicSeconds() {
    // The frequency does not change while the system runs, so it is read once, at the first call.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The counter divided by its ticks per second: 25000000 at a frequency of 10000000 gives 2.5
    // seconds.
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Windows keeps no load average.
bool LoadAverage(double*) { return false; }

}  // namespace cvt::platform
