// What the host and cvthost need from the operating system, in one place: loading driver
// libraries, finding the running program, opening files in binary mode, temporary files and
// replacing the output file, paths and (on Windows) command lines, signals, and time.
// platform_posix.cpp and platform_windows.cpp are the two implementations; the rest of the host
// is the same on both.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace cvt::platform {

// File name ending of a driver library: ".so" on Linux, ".dll" on Windows.
extern const char kModuleSuffix[];
// The characters that end a folder's name in a path: "/" on Linux, "/\\" on Windows, which
// takes either.
extern const char kPathSeparators[];

// Paths as a user types them, split in one place. On Windows a path may also start with a
// drive ("C:"), and either separator may appear anywhere, mixed.
// True when c ends a folder's name: '/' on Linux, '/' or '\\' on Windows.
bool IsSeparator(char c);
// The length of a path's folder part: everything up to and including its last separator (on
// Windows, a drive's "C:" when no separator follows it), 0 for a name alone. What is left is
// the file's name: "a/b.txt" -> 2, "C:\\x\\b.txt" and "C:b.txt" -> 5 and 2 on Windows.
size_t FolderLength(const std::string& path);
// True when a path is read from the current folder, and so can be put after another folder:
// on Linux one that does not start with '/', on Windows one with neither a drive nor a leading
// separator (a drive-relative "C:a.txt" cannot be put after a folder either).
bool IsRelative(const std::string& path);
// A name in a folder, with a separator between them unless the folder ends in one already
// ("out/" and "out" both give "out/a.txt"). On Windows also none after a drive's "C:" alone,
// and the separator added is the one the folder already uses (a backslash when it has none).
std::string JoinPath(const std::string& folder, const std::string& name);

// Loads a shared library (dlopen, or LoadLibraryA); nullptr with *error set when it fails.
// separate asks for an instance of its own, with its own variables, even when the library is
// loaded already: on Linux a new link-map namespace (dlmopen), on Windows a copy of the DLL
// under a name of its own in the temporary folder, removed again when it is closed.
void* OpenLibrary(const std::string& path, bool separate, std::string* error);
// An exported function by its plain name; nullptr when the library lacks it.
void* FindExport(void* library, const char* name);
void CloseLibrary(void* library);

// The folder of the running program, with '/' between the parts; "." when unknown.
std::string ProgramFolder();

// The descriptors of the standard streams.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Opens a file for reading, or an existing file for writing, always in binary mode (no line-end
// or end-of-file translation); -1 with errno set when it fails.
int OpenForReading(const std::string& path);
int OpenForWriting(const std::string& path);
// Opens a file for appending, creating it when it is missing; -1 with errno set.
int OpenForAppending(const std::string& path);
// Makes a folder; false with errno set.
bool MakeFolder(const std::string& path);
// Puts an open descriptor (standard input or output) into binary mode; nothing on Linux.
void UseBinaryMode(int fd);
// Puts standard input, output and error into binary mode, so that a program writes the same
// bytes on both platforms (a message's "\n" stays one byte).
void UseBinaryStandardStreams();
// What a path names, its links followed: nothing, a folder, a regular file, or another kind
// (a device, a pipe). With mode, *mode gets a file's permission bits (0 where there are none).
enum class FileKind { Missing, Folder, Regular, Other };
FileKind KindOf(const std::string& path, unsigned* mode = nullptr);
// True when this program may write to an existing file; errno set when not.
bool CanWrite(const std::string& path);
// Removes a file; false with errno set. Takes a plain string and does nothing else, so that a
// signal handler may call it.
bool RemoveFile(const char* path);
// True when a descriptor is a terminal.
bool IsTerminal(int fd);

// What makes a file the file it is, whatever its name: the device and file number, or on
// Windows the volume and file index. Two names (links, hard links, spellings) of one file give
// the same identity.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};
// The identity of an existing file, links followed; false when it cannot be found.
bool IdentifyFile(const std::string& path, FileIdentity* identity);

// The text of a symbolic link: 1 with *text set, 0 when path is no link (always on Windows,
// where the output replaces a link itself), -1 with errno set when the link cannot be read.
int ReadSymbolicLink(const std::string& path, std::string* text);

// Creates and opens a new file whose name is prefix followed by a few unique characters;
// -1 with errno set when it fails, else the descriptor, with *path set to the name.
int CreateUniqueFile(const std::string& prefix, std::string* path);
// Gives an open file the permission bits a replaced file had (mode 0 keeps the default);
// false with errno set when it fails. Windows has no such bits, and it does nothing there.
bool SetFileMode(int fd, unsigned mode);
// The permission bits a new file gets (0666 less the umask); 0 where there are none.
unsigned DefaultFileMode();
// Moves from over to, replacing an existing to in one step; false with *error set.
bool MoveReplacing(const std::string& from, const std::string& to, std::string* error);

#ifdef _WIN32
// A Windows command line (a single string there) of a program and its arguments, each written
// so that the C runtime's parser reads it back unchanged: quoted when it holds a space, a tab
// or a quote, or is empty; backslashes doubled only in front of a quote, the closing one
// included.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args);
#endif

// Installs handler for the signals that end a program from outside (interrupt, termination and,
// where they exist, hang-up and broken pipe; Ctrl-Break on Windows). A signal the program was
// started ignoring (as nohup starts it) stays ignored.
void CatchTerminationSignals(void (*handler)(int));

// Other programs, and this one started again: each with its standard streams on descriptors
// given, waited for, and passed a stop. The batch mode starts its workers so, and the tests
// start cvthost so; nothing else starts a process.
struct ProcessStart {
    std::string program;             // the program's path
    std::vector<std::string> args;   // its arguments, without its own name
    int input = -1;                  // descriptor for its standard input; -1: the null device
    int output = -1;                 // for its standard output; -1: the null device
    int error = -1;                  // for its standard error; -1: the null device
    std::vector<std::string> unset;  // variables of this program's environment it does not get
    std::vector<std::string> set;    // NAME=VALUE entries it gets as well
};
// A started process; id is its process id (a process handle on Windows).
struct Process {
    intptr_t id = 0;
};
// The path of the running program, for starting it again.
std::string ProgramPath();
// Starts a program; false with *error when it cannot be started. The descriptors stay open here.
bool StartProcess(const ProcessStart& start, Process* process, std::string* error);
// Waits for a process to end and returns its exit status, or 128 + the signal that ended it
// with *how set to say so ("" after a normal exit).
int WaitForProcess(Process* process, std::string* how);

// A pipe: fds[0] reads what fds[1] writes. Neither is inherited by a started process unless it
// is given as one of its standard streams. False with errno set.
bool MakePipe(int fds[2]);
// Reads up to size bytes: their number, 0 at the end, -1 with errno set. An interrupted read is
// read again.
long ReadSome(int fd, void* buffer, size_t size);
// Writes all the bytes; false with errno set. Safe in a signal handler.
bool WriteAll(int fd, const void* bytes, size_t size);
bool CloseFile(int fd);

// From now on the stops that come from outside (SIGINT, SIGTERM and SIGHUP; Ctrl-C and
// Ctrl-Break on Windows) no longer end this program: each is passed on to every process it has
// started and is still running, and remembered, so that the program can wait for them (they
// remove their own temporary files) and then end as the stop asks. A signal this program was
// started ignoring (as nohup starts it) stays ignored. A write to a started process that has
// ended fails from now on (errno EPIPE) rather than ending this program.
void PassStopsToChildren();
// The stop caught since PassStopsToChildren (its signal number), 0 when none.
int StopSignal();
// Ends this program as the stop caught would have ended it (by the signal; on Windows with the
// status of a program ended by Ctrl-C).
[[noreturn]] void EndByStopSignal(int signal);

// Calendar fields of a time, in UTC or local time; false when the time cannot be broken down.
bool BreakDownTime(std::time_t time, bool utc, std::tm* parts);
// Seconds from an arbitrary start, never going back.
double MonotonicSeconds();

// The machine's load average over the last minute: true with *load set, false where it is not
// known (always on Windows).
bool LoadAverage(double* load);

}  // namespace cvt::platform
