// Where a conversion writes: standard output, or a temporary file beside the target that is
// renamed into place only when the conversion succeeded. A failed or interrupted conversion
// leaves neither a partial file nor a damaged older one. A target that is a symbolic link is
// written through: the file at the end of its links is the one replaced.
#pragma once

#include <memory>
#include <string>

#include "host/streams.h"

namespace cvt::cli {

class OutputFile {
public:
    ~OutputFile();  // removes the temporary file unless Commit succeeded

    // "-" is standard output. False with *error when the target cannot be written.
    bool Open(const std::string& target, std::string* error);
    // The stream to hand to the host (named after the target in its messages).
    std::unique_ptr<OutputStream> TakeStream();
    // Closes and renames the temporary file into place; false with *error on failure.
    bool Commit(std::string* error);
    // Removes the temporary file.
    void Abandon();

    const std::string& name() const { return name_; }  // "standard output" or the target

private:
    std::string target_;
    std::string path_;  // the target with its symbolic links followed: the file replaced
    std::string name_;
    std::string temp_;
    int fd_ = -1;
    int mode_ = 0;
    bool committed_ = false;
};

}  // namespace cvt::cli
