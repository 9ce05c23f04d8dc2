// The temporary output file and its rename.
#include "cli/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/messages.h"
#include "host/platform.h"

namespace cvt::cli {
namespace {

// The temporary file of the conversion in progress, for the signal handler, and the line it
// says on standard error.
char gTempPath[4096];
char gInterruptNote[4200];

// The signal's name, for the line said when it ends a conversion.
const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP: return "SIGHUP";
#endif
    default: return nullptr;
    }
}

// Says that the conversion was interrupted and what became of its output, removes the
// temporary file, and ends the process by the same signal. A broken pipe (a reader that left)
// says nothing: the reader has gone on purpose. Only calls that are safe in a signal handler.
void RemoveTempAndDie(int signal) {
    if (gTempPath[0] != '\0') platform::RemoveFile(gTempPath);
    if (const char* name = SignalName(signal); name != nullptr && gInterruptNote[0] != '\0') {
        const char head[] = "cvthost: interrupted (";
        for (const char* part : {static_cast<const char*>(head), name, static_cast<const char*>(gInterruptNote)})
            if (!platform::WriteAll(platform::kStandardError, part, std::strlen(part))) break;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The output's fate as the interrupt line tells it, and the handler in place.
void GuardOutput(const std::string& note) {
    std::strncpy(gInterruptNote, note.c_str(), sizeof gInterruptNote - 1);
    platform::CatchTerminationSignals(RemoveTempAndDie);
}

void GuardTemp(const std::string& path) {
    std::strncpy(gTempPath, path.c_str(), sizeof gTempPath - 1);
}

void ReleaseTemp() {
    gTempPath[0] = '\0';
    gInterruptNote[0] = '\0';
}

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
        fd_ = platform::kStandardOutput;
        GuardOutput("): standard output is incomplete\n");
        return true;
    }
    name_ = target;
    // Output onto a symbolic link goes to the file behind it: the link stays a link.
    if (!FollowLinks(target, &path_, error)) return false;
    unsigned mode = 0;
    const platform::FileKind kind = platform::KindOf(path_, &mode);
    if (kind != platform::FileKind::Missing) {
        if (kind == platform::FileKind::Folder) {
            *error = target + ": is a directory";
            return false;
        }
        if (kind != platform::FileKind::Regular) {
            // A device or pipe cannot be replaced by a rename: write to it directly.
            fd_ = platform::OpenForWriting(path_);
            if (fd_ < 0) {
                *error = target + ": " + std::strerror(errno);
                return false;
            }
            GuardOutput("): " + Printable(target) + " is incomplete\n");
            return true;
        }
        if (!platform::CanWrite(path_)) {
            *error = target + ": " + std::strerror(errno);
            return false;
        }
        mode_ = static_cast<int>(mode);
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
    GuardOutput("): " + Printable(target) + " not written\n");
    return true;
}

std::unique_ptr<OutputStream> OutputFile::TakeStream() { return FdOutput(fd_, name_); }

bool OutputFile::Commit(std::string* error) {
    if (temp_.empty()) {
        committed_ = true;
        ReleaseTemp();
        if (fd_ > platform::kStandardError) platform::CloseFile(fd_);
        fd_ = -1;
        return true;
    }
    bool ok = platform::SetFileMode(fd_, static_cast<unsigned>(mode_));
    if (!ok) *error = target_ + ": " + std::strerror(errno);
    if (ok && !platform::CloseFile(fd_)) {
        ok = false;
        *error = target_ + ": " + std::strerror(errno);
    } else if (!ok) {
        platform::CloseFile(fd_);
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
        if (fd_ >= 0) platform::CloseFile(fd_);
        fd_ = -1;
        platform::RemoveFile(temp_.c_str());
        temp_.clear();
        ReleaseTemp();
    } else if (fd_ > platform::kStandardError && !committed_) {
        platform::CloseFile(fd_);
        fd_ = -1;
    }
}

}  // namespace cvt::cli
