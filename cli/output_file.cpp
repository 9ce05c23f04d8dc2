// The temporary output file and its rename.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/platform.h"

namespace cvt::cli {
namespace {

// The temporary file of the conversion in progress, for the signal handler.
char gTempPath[4096];

void RemoveTempAndDie(int signal) {
    if (gTempPath[0] != '\0') unlink(gTempPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void GuardTemp(const std::string& path) {
    std::strncpy(gTempPath, path.c_str(), sizeof gTempPath - 1);
    platform::CatchTerminationSignals(RemoveTempAndDie);
}

void ReleaseTemp() { gTempPath[0] = '\0'; }

// The file that writing to path would write: path itself, or the end of its chain of symbolic
// links, a link's relative text taken from the link's own folder. A dangling link leads to the
// file it names, which the conversion then creates, as a shell's redirection would. False with
// *error for a loop, or a link that cannot be read.
bool FollowLinks(const std::string& path, std::string* followed, std::string* error) {
    std::string current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        std::string text;
        const int link = platform::ReadSymbolicLink(current, &text);
        if (link == 0) {
            *followed = current;
            return true;
        }
        if (link < 0) {
            *error = path + ": cannot follow the link " + current + ": " + std::strerror(errno);
            return false;
        }
        const size_t folder = platform::FolderLength(current);
        current = !platform::IsRelative(text) || folder == 0 ? text : current.substr(0, folder) + text;
    }
    *error = path + ": " + std::strerror(ELOOP);
    return false;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& target, std::string* error) {
    target_ = target;
    if (target == "-") {
        name_ = "standard output";
        fd_ = STDOUT_FILENO;
        return true;
    }
    name_ = target;
    // Output onto a symbolic link goes to the file behind it: the link stays a link.
    if (!FollowLinks(target, &path_, error)) return false;
    struct stat st;
    if (stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = target + ": is a directory";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or pipe cannot be replaced by a rename: write to it directly.
            fd_ = platform::OpenForWriting(path_);
            if (fd_ < 0) {
                *error = target + ": " + std::strerror(errno);
                return false;
            }
            return true;
        }
        if (access(path_.c_str(), W_OK) != 0) {
            *error = target + ": " + std::strerror(errno);
            return false;
        }
        mode_ = st.st_mode & 07777;
    } else {
        mode_ = static_cast<int>(platform::DefaultFileMode());
    }
    const size_t length = platform::FolderLength(path_);
    const std::string folder = path_.substr(0, length);
    const std::string base = path_.substr(length);
    fd_ = platform::CreateUniqueFile(folder + "." + base + ".cvthost-", &temp_);
    if (fd_ < 0) {
        *error = target + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    GuardTemp(temp_);
    return true;
}

std::unique_ptr<OutputStream> OutputFile::TakeStream() { return FdOutput(fd_, name_); }

bool OutputFile::Commit(std::string* error) {
    if (temp_.empty()) {
        committed_ = true;
        if (fd_ > STDERR_FILENO) close(fd_);
        fd_ = -1;
        return true;
    }
    bool ok = platform::SetFileMode(fd_, static_cast<unsigned>(mode_));
    if (!ok) *error = target_ + ": " + std::strerror(errno);
    if (ok && close(fd_) != 0) {
        ok = false;
        *error = target_ + ": " + std::strerror(errno);
    } else if (!ok) {
        close(fd_);
    }
    fd_ = -1;
    std::string why;
    if (ok && !platform::MoveReplacing(temp_, path_, &why)) {
        ok = false;
        *error = target_ + ": cannot be replaced: " + why;
    }
    if (!ok) {
        Abandon();
        return false;
    }
    committed_ = true;
    temp_.clear();
    ReleaseTemp();
    return true;
}

void OutputFile::Abandon() {
    if (!temp_.empty()) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        unlink(temp_.c_str());
        temp_.clear();
        ReleaseTemp();
    } else if (fd_ > STDERR_FILENO && !committed_) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace cvt::cli
