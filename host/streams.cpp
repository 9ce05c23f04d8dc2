// Buffered input with an unread history, and buffered output with a sticky failure status.
#include "host/streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/statuses.h"

namespace cvt {

uint16_t InputStream::ReadByteSlow(uint8_t* byte) {
    if (!Refill()) return failed_ ? kStatusReadError : kStatusEndOfInput;
    return ReadByte(byte);
}

uint16_t InputStream::UnreadByte() {
    if (next_ == begin_) return kStatusBadArgument;
    --next_;
    --consumed_;
    return 0;
}

uint16_t InputStream::ReadWord(uint16_t* word) {
    uint8_t lo = 0, hi = 0;
    if (uint16_t status = ReadByte(&lo)) return status;
    if (uint16_t status = ReadByte(&hi)) {
        if (status != kStatusEndOfInput) return status;
        oddByte_ = lo;
        return kStatusOddByte;
    }
    *word = static_cast<uint16_t>(lo | hi << 8);
    return 0;
}

long InputStream::ReadBlock(uint8_t* into, size_t max) {
    if (next_ == end_ && !Refill()) return failed_ ? -1 : 0;
    const size_t n = std::min(max, end_ - next_);
    std::memcpy(into, buffer_.data() + next_, n);
    next_ += n;
    consumed_ += n;
    return static_cast<long>(n);
}

// Keeps the last kUnreadHistory bytes in front of the buffer and reads more behind them.
bool InputStream::Refill() {
    if (eof_ || failed_) return false;
    const size_t keep = std::min(kUnreadHistory, next_ - begin_);
    std::memmove(buffer_.data(), buffer_.data() + next_ - keep, keep);
    begin_ = 0;
    next_ = end_ = keep;
    const long got = Fill(buffer_.data() + keep, buffer_.size() - keep);
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<size_t>(got);
    return true;
}

namespace {

class MemoryInputStream : public InputStream {
public:
    explicit MemoryInputStream(std::string bytes) : bytes_(std::move(bytes)) {}
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

protected:
    long Fill(uint8_t* into, size_t max) override {
        const size_t n = std::min(max, bytes_.size() - offset_);
        std::memcpy(into, bytes_.data() + offset_, n);
        offset_ += n;
        return static_cast<long>(n);
    }

private:
    std::string bytes_;
    size_t offset_ = 0;
};

class FdInputStream : public InputStream {
public:
    FdInputStream(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {
        struct stat st;
        if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
    }
    ~FdInputStream() override {
        if (owned_) close(fd_);
    }
    int64_t Size() const override { return size_; }

protected:
    long Fill(uint8_t* into, size_t max) override {
        for (;;) {
            const ssize_t got = read(fd_, into, max);
            if (got >= 0) return static_cast<long>(got);
            if (errno == EINTR) continue;
            error_ = name_ + ": " + std::strerror(errno);
            return -1;
        }
    }

private:
    int fd_;
    std::string name_;
    bool owned_;
    int64_t size_ = -1;
};

class FdOutputStream : public OutputStream {
public:
    FdOutputStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~FdOutputStream() override { Flush(); }

protected:
    bool Emit(const uint8_t* bytes, size_t size) override {
        while (size > 0) {
            const ssize_t put = write(fd_, bytes, size);
            if (put < 0) {
                if (errno == EINTR) continue;
                error_ = name_ + ": " + std::strerror(errno);
                return false;
            }
            bytes += put;
            size -= static_cast<size_t>(put);
        }
        return true;
    }

private:
    int fd_;
    std::string name_;
};

}  // namespace

std::unique_ptr<InputStream> MemoryInput(std::string bytes) {
    return std::make_unique<MemoryInputStream>(std::move(bytes));
}

std::unique_ptr<InputStream> FdInput(int fd, std::string name) {
    return std::make_unique<FdInputStream>(fd, std::move(name), false);
}

std::unique_ptr<InputStream> FileInput(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        *error = path + ": is a directory";
        return nullptr;
    }
    return std::make_unique<FdInputStream>(fd, path, true);
}

uint16_t OutputStream::WriteWord(uint16_t word) {
    if (uint16_t status = WriteByte(static_cast<uint8_t>(word & 0xFF))) return status;
    return WriteByte(static_cast<uint8_t>(word >> 8));
}

uint16_t OutputStream::WriteBlock(const uint8_t* bytes, size_t size) {
    while (size > 0 && status_ == 0) {
        if (used_ == buffer_.size() && Flush() != 0) break;
        const size_t n = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes, n);
        used_ += n;
        written_ += n;
        bytes += n;
        size -= n;
    }
    return status_;
}

uint16_t OutputStream::Flush() {
    if (status_ == 0 && used_ != 0 && !Emit(buffer_.data(), used_)) Fail(kStatusWriteError);
    used_ = 0;
    return status_;
}

bool MemoryOutput::Emit(const uint8_t* bytes, size_t size) {
    bytes_.append(reinterpret_cast<const char*>(bytes), size);
    return true;
}

std::unique_ptr<OutputStream> FdOutput(int fd, std::string name) {
    return std::make_unique<FdOutputStream>(fd, std::move(name));
}

}  // namespace cvt
