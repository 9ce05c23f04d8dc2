// Buffered input with an unread history, and buffered output with a sticky failure status.
#include "host/streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/platform.h"
#include "host/statuses.h"

namespace cvt {

// Serves bytes and little-endian words from memory or a descriptor through one buffer, and sends
// output through another. Readers consume from next_ to end_; when that runs dry, the slow paths
// call Refill, which asks the subclass's Fill for more, and a false return is sorted into error or
// end by failed_. On the output side, writes fill the buffer until next_ meets limit_, then Flush
// hands it to the subclass's Emit. A failed write closes the buffer, so later calls come back with
// the first status.
uint16_t InputStream::ReadByteSlow(uint8_t* byte) {
    if (!Refill()) return failed_ ? kStatusReadError : kStatusEndOfInput;
    return ReadByte(byte);
}

// The low byte comes first: 34 12 reads as 0x1234. If the input ends between the two bytes, the
// lone one is kept in oddByte_ and *word stays untouched; a read error passes through unchanged.
uint16_t InputStream::ReadWordSlow(uint16_t* word) {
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

// Copies only what one buffer holds, so a result below max doesn't mean the end; 0 does, for a
// nonzero max, and -1 is a read failure.
long InputStream::ReadBlock(uint8_t* into, size_t max) {
    if (next_ == end_ && !Refill()) return failed_ ? -1 : 0;
    const size_t n = std::min(max, static_cast<size_t>(end_ - next_));
    std::memcpy(into, next_, n);
    next_ += n;
    return static_cast<long>(n);
}

// Keeps the last kUnreadHistory bytes in front of the buffer and reads more behind them.
bool InputStream::Refill() {
    if (eof_ || failed_) return false;
    uint8_t* const base = buffer_.data();
    const size_t keep = std::min(kUnreadHistory, static_cast<size_t>(next_ - begin_));
    // Bytes from base up to the kept history are discarded. With next_ at offset 100 and a keep of
    // 16, from is 84: bytes 84 to 99 move to the front and dropped_ grows by 84.
    const size_t from = static_cast<size_t>(next_ - base) - keep;
    std::memmove(base, base + from, keep);
    dropped_ += from;
    begin_ = base;
    // Set before Fill so that a failed or empty read leaves no readable bytes, with the history
    // still in front. Callers must have consumed everything up to end_, or the rest would be lost.
    next_ = end_ = base + keep;
    const long got = Fill(base + keep, buffer_.size() - keep);
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

namespace {

class MemoryInputStream : public InputStream {
public:
    explicit MemoryInputStream(std::string bytes) : bytes_(std::move(bytes)) {}
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

protected:
    long Fill(uint8_t* into, size_t max) override {
        // Once offset_ reaches the end this gives 0, which Refill takes as end of input.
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
        platform::UseBinaryMode(fd_);
        struct stat st;
        // Only a regular file has a size known up front; pipes and terminals keep -1.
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
    FdOutputStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) { platform::UseBinaryMode(fd_); }
    // Flushes here because Emit is virtual and could no longer be reached from the base
    // destructor. The descriptor stays open.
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
            // write may accept only part of the block, so the loop goes on with the remainder.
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
    const int fd = platform::OpenForReading(path);
    if (fd < 0) {
        *error = path + ": " + (errno == EISDIR ? "is a directory" : std::strerror(errno));
        return nullptr;
    }
    struct stat st;
    // Opening a directory for reading can succeed, so the type is checked before a stream takes
    // ownership of fd.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        *error = path + ": is a directory";
        return nullptr;
    }
    return std::make_unique<FdInputStream>(fd, path, true);
}

uint16_t OutputStream::WriteByteSlow(uint8_t byte) {
    if (status_ != 0 || Flush() != 0) return status_;
    return WriteByte(byte);
}

uint16_t OutputStream::WriteWordSlow(uint16_t word) {
    if (uint16_t status = WriteByte(static_cast<uint8_t>(word & 0xFF))) return status;
    return WriteByte(static_cast<uint8_t>(word >> 8));
}

uint16_t OutputStream::WriteBlock(const uint8_t* bytes, size_t size) {
    while (size > 0) {
        // status_ needs checking only when there is no room, since a failure leaves limit_ equal
        // to next_.
        if (next_ == limit_ && (status_ != 0 || Flush() != 0)) return status_;
        const size_t n = std::min(size, static_cast<size_t>(limit_ - next_));
        std::memcpy(next_, bytes, n);
        next_ += n;
        bytes += n;
        size -= n;
    }
    return 0;
}

uint16_t OutputStream::Flush() {
    uint8_t* const base = buffer_.data();
    const size_t used = static_cast<size_t>(next_ - base);
    if (status_ == 0 && used != 0 && !Emit(base, used)) Fail(kStatusWriteError);
    emitted_ += used;
    next_ = base;
    // Fail set limit_ to the old next_; with next_ back at base, that would reopen the buffer, so
    // limit_ is pulled back too.
    if (status_ != 0) limit_ = base;
    return status_;
}

void OutputStream::Fail(uint16_t status) {
    if (status_ == 0) status_ = status;
    NoteFailedWrite(status);
    limit_ = next_;  // every later write takes the slow path, which returns status_
}

bool MemoryOutput::Emit(const uint8_t* bytes, size_t size) {
    bytes_.append(reinterpret_cast<const char*>(bytes), size);
    return true;
}

std::unique_ptr<OutputStream> FdOutput(int fd, std::string name) {
    return std::make_unique<FdOutputStream>(fd, std::move(name));
}

}  // namespace cvt
