// Runs the built cvthost binary as a user does: arguments, standard input, environment; and
// gives back its exit status, standard output and standard error. A scratch folder per test.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "host/platform.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace cvt::testing {

struct CliResult {
    int exit = -1;
    std::string out;
    std::string err;
};

// A program built beside cvthost, by its name without the ".exe" that Windows adds.
#ifdef _WIN32
inline std::string BuiltProgram(const std::string& name) { return std::string(CVT_BIN_DIR) + "/" + name + ".exe"; }
#else
inline std::string BuiltProgram(const std::string& name) { return std::string(CVT_BIN_DIR) + "/" + name; }
#endif
inline std::string CvthostPath() { return BuiltProgram("cvthost"); }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        namespace fs = std::filesystem;
        std::random_device seed;
        std::mt19937 generator(seed());
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            const fs::path candidate = base / ("cvthost-test-" + std::to_string(generator()));
            if (fs::create_directory(candidate)) {
                path_ = candidate.generic_string();
                return;
            }
            if (attempt == 100) throw std::runtime_error("no scratch folder in " + base.generic_string());
        }
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Names of the entries, "." and ".." left out.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            names.push_back(entry.path().filename().generic_string());
        return names;
    }

private:
    std::string path_;
};

// Runs a program with the arguments; stdin gets the given bytes. env entries are NAME=VALUE.
#ifdef _WIN32
// With readOnlyOutput, standard output is a file opened for reading only, so that every write
// to it fails: the Windows stand-in for a full device.
inline CliResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                            const std::string& stdinBytes = "", const std::vector<std::string>& env = {},
                            bool readOnlyOutput = false) {
    ScratchDir io;
    const std::string in = io / "stdin", out = io / "stdout", err = io / "stderr";
    WriteFile(in, stdinBytes);
    WriteFile(out, "");
    platform::ProcessStart start;
    start.program = path;
    start.args = args;
    start.input = _open(in.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    start.output = _open(out.c_str(), (readOnlyOutput ? _O_RDONLY : _O_WRONLY | _O_TRUNC) | _O_BINARY | _O_NOINHERIT);
    start.error = _open(err.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (start.input < 0 || start.output < 0 || start.error < 0)
        throw std::runtime_error("cannot open the standard streams of " + path + " in " + io.path());
    // The environment: this process's, less the variables cvthost reads, plus the given ones.
    start.unset = {"CVTHOST_MODULES", "CVTHOST_FAIL_CALL", "SOURCE_DATE_EPOCH"};
    start.set = env;
    platform::Process process;
    std::string error;
    const bool started = platform::StartProcess(start, &process, &error);
    for (int fd : {start.input, start.output, start.error}) _close(fd);
    if (!started) throw std::runtime_error(error);
    std::string how;
    const int code = platform::WaitForProcess(&process, &how);
    CliResult result;
    result.exit = static_cast<int>(code);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}
#else
inline CliResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                            const std::string& stdinBytes = "", const std::vector<std::string>& env = {}) {
    ScratchDir io;
    const std::string in = io / "stdin", out = io / "stdout", err = io / "stderr";
    WriteFile(in, stdinBytes);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fdIn = open(in.c_str(), O_RDONLY);
        const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        unsetenv("CVTHOST_MODULES");
        unsetenv("CVTHOST_FAIL_CALL");
        unsetenv("SOURCE_DATE_EPOCH");
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    CliResult result;
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

#endif

// Runs cvthost with the arguments; stdin gets the given bytes. env entries are NAME=VALUE.
inline CliResult RunCvthost(const std::vector<std::string>& args, const std::string& stdinBytes = "",
                            const std::vector<std::string>& env = {}) {
    return RunProgram(CvthostPath(), args, stdinBytes, env);
}

}  // namespace cvt::testing
