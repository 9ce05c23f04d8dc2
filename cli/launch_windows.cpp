// Child processes on Windows: CreateProcessA with standard output and standard error going to
// one temporary file each child, read back once the child has ended (Windows has no poll over
// pipes; a file never fills up and stalls the child).
#include "cli/launch.h"

#include "host/platform.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <map>

namespace cvt::cli {
namespace {

// The temporary file of each running child, by process handle.
std::map<HANDLE, std::string>& OutputFiles() {
    // StartSelf adds an entry once its child runs, and WaitForOne erases it after reading the file
    // back, so the map holds only children not yet collected.
    static std::map<HANDLE, std::string> files;
    return files;
}

// On Windows pid carries the process handle, not the process id; the console functions need the
// id, which WaitForOne gets back through GetProcessId.
HANDLE HandleOf(const ChildProcess& child) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(child.pid)); }

// The process ids of the running children, by slot (0 in a free one), for the console handler.
// Each child has a process group of its own, so that the handler can send it a Ctrl-Break.
constexpr size_t kMostChildren = 1024;
std::atomic<DWORD> gChildren[kMostChildren];
std::atomic<int> gStopSignal{0};

// Ctrl-C is remembered as SIGINT but passed on as Ctrl-Break, because a process started in a new
// group has Ctrl-C disabled. Other events, such as closing the console, return FALSE and go on to
// the next handler.
BOOL WINAPI PassOn(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    gStopSignal = event == CTRL_C_EVENT ? SIGINT : SIGBREAK;
    for (std::atomic<DWORD>& child : gChildren)
        if (const DWORD id = child.load(); id != 0) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
    return TRUE;
}

void Register(DWORD id) {
    for (std::atomic<DWORD>& child : gChildren) {
        DWORD free = 0;
        if (child.compare_exchange_strong(free, id)) break;
    }
    // A stop that arrived before the slot was filled would have missed this child, so the check
    // comes after the store.
    if (gStopSignal != 0) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
}

void Unregister(DWORD id) {
    for (std::atomic<DWORD>& child : gChildren) {
        DWORD expected = id;
        if (child.compare_exchange_strong(expected, 0)) break;
    }
}

}  // namespace

void PassStopsToChildren() { SetConsoleCtrlHandler(PassOn, TRUE); }

int StopSignal() { return gStopSignal; }

// A program ended by Ctrl-C or Ctrl-Break ends with this status on Windows.
void EndByStopSignal(int) { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

bool StartSelf(const std::vector<std::string>& args, ChildProcess* child, std::string* error) {
    char self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    char folder[MAX_PATH + 1];
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // A length equal to the buffer size means the program path was cut off, and a folder length
    // above MAX_PATH means it did not fit. GetTempFileNameA with 0 picks an unused name and
    // creates the file, so each child gets its own.
    if (length == 0 || length >= sizeof self || n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "cvt", 0, temp) == 0) {
        *error = "cannot start cvthost: no temporary file for its output";
        return false;
    }
    // The TRUE makes the handles inheritable; without it the child could not use them as its
    // standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = CreateFileA(temp, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY, nullptr);
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
    std::string commandLine = platform::CommandLine(self, args);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // The new process group makes the child's process id a group id too, which is what
    // GenerateConsoleCtrlEvent takes.
    const bool started = output != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE &&
                         CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                                        &startup, &process);
    // Read before the CloseHandle calls, which could replace the error code.
    const DWORD why = GetLastError();
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) {
        // The file was opened without delete sharing, so it can be deleted only after the handle
        // above is closed.
        DeleteFileA(temp);
        *error = std::string("cannot start ") + self + ": error " + std::to_string(why);
        return false;
    }
    CloseHandle(process.hThread);
    Register(process.dwProcessId);
    child->pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(process.hProcess));
    // No descriptor stands behind this 0; it only marks the child as running, since WaitForOne
    // skips negative values.
    child->output = 0;
    OutputFiles()[process.hProcess] = temp;
    return true;
}

size_t WaitForOne(std::vector<ChildProcess>& children) {
    std::vector<HANDLE> handles;
    std::vector<size_t> owners;
    // One wait takes at most MAXIMUM_WAIT_OBJECTS handles. Running children past that number are
    // left out of this call and come in once earlier ones have been collected.
    for (size_t i = 0; i < children.size() && handles.size() < MAXIMUM_WAIT_OBJECTS; ++i) {
        if (children[i].output < 0) continue;
        handles.push_back(HandleOf(children[i]));
        owners.push_back(i);
    }
    if (handles.empty()) return children.size();
    // FALSE waits for any one handle. If several have ended, the lowest position is reported and
    // the others stay signalled for later calls.
    const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    // WAIT_FAILED is the largest DWORD, so it lands here and gives the same children.size() as an
    // empty list.
    if (which >= WAIT_OBJECT_0 + handles.size()) return children.size();
    ChildProcess& child = children[owners[which - WAIT_OBJECT_0]];
    const HANDLE process = handles[which - WAIT_OBJECT_0];
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // Done while the process handle is still open: GetProcessId needs it, and Windows does not
    // give the id to another process until it is closed.
    Unregister(GetProcessId(process));
    child.exitStatus = static_cast<int>(code);
    const auto file = OutputFiles().find(process);
    if (file != OutputFiles().end()) {
        HANDLE in = CreateFileA(file->second.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        if (in != INVALID_HANDLE_VALUE) {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) child.said.append(buffer, got);
            CloseHandle(in);
        }
        DeleteFileA(file->second.c_str());
        OutputFiles().erase(file);
    }
    CloseHandle(process);
    child.output = -1;
    return owners[which - WAIT_OBJECT_0];
}

}  // namespace cvt::cli
