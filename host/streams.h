// Buffered byte streams behind ReadByte/UnreadByte/ReadWord and WriteByte/WriteWord.
// The input keeps a history of read bytes so that a driver can step back over them; the output
// collects bytes and writes them in large blocks, and once a write fails every later write
// fails with the same status.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cache_line.h"
#include "host/statuses.h"

// Tells the compiler that a value may have changed in its register, so that it computes the
// value where it stands in the source and in the register it has, rather than earlier and in a
// further one. No instruction.
#if defined(__GNUC__)
#define CVT_KEEP_IN_PLACE(value) asm("" : "+r"(value))
#else
#define CVT_KEEP_IN_PLACE(value) ((void)0)
#endif

namespace cvt {

class alignas(kCacheLine) InputStream {
public:
    static constexpr size_t kUnreadHistory = 64;  // bytes that can always be stepped back over

    InputStream() = default;
    virtual ~InputStream() = default;

    // Next byte: 0 and the byte stored, kStatusEndOfInput at the end, kStatusReadError on error.
    // The byte comes straight from the buffer; only an empty buffer costs a call.
    uint16_t ReadByte(uint8_t* byte) { return TakeBufferedByte(byte) ? 0 : ReadByteSlow(byte); }
    // The buffer paths alone, for the services' fast table: true with the byte or word stored
    // when the buffer holds it, false with nothing done when ReadByte or ReadWord must refill.
    // The position is moved on first and the byte taken from behind it, then stored: the
    // store (which may alias anything) then makes the compiler load nothing again, and the
    // stream is no longer needed once the byte is taken, so that the read service needs three
    // registers and saves none. The empty asm statement keeps the compiler from holding the
    // old position beside the new one.
    bool TakeBufferedByte(uint8_t* byte) {
        const uint8_t* at = next_;
        if (at == end_) return false;
        ++at;
        CVT_KEEP_IN_PLACE(at);
        next_ = at;
        *byte = at[-1];
        return true;
    }
    bool TakeBufferedWord(uint16_t* word) {
        const uint8_t* const at = next_;
        if (end_ - at < 2) return false;
        next_ = at + 2;
        *word = static_cast<uint16_t>(at[0] | at[1] << 8);
        return true;
    }
    // Steps back over the last byte read; kStatusBadArgument beyond the history.
    uint16_t UnreadByte() {
        if (next_ == begin_) return kStatusBadArgument;
        --next_;
        return 0;
    }
    // Next 16-bit word, low byte first; kStatusOddByte when one lone byte remains (it is
    // consumed and left in oddByte()).
    uint16_t ReadWord(uint16_t* word) { return TakeBufferedWord(word) ? 0 : ReadWordSlow(word); }

    // Up to max bytes at once, for a stream layered on this one: what the buffer holds, else
    // one refill. 0 at the end, -1 on a read error (error() says which).
    long ReadBlock(uint8_t* into, size_t max);

    // Position in the stream: the bytes delivered and not stepped back over.
    uint64_t BytesRead() const { return dropped_ + static_cast<uint64_t>(next_ - buffer_.data()); }
    virtual int64_t Size() const { return -1; }        // total size when known
    uint8_t oddByte() const { return oddByte_; }
    const std::string& error() const { return error_; }

protected:
    // A stream whose buffer holds capacity bytes in all (history included).
    explicit InputStream(size_t capacity) : buffer_(capacity) {}
    // Delivers up to max further bytes; 0 at the end; -1 on error (set error_).
    virtual long Fill(uint8_t* into, size_t max) = 0;
    std::string error_;

private:
    uint16_t ReadByteSlow(uint8_t* byte);
    uint16_t ReadWordSlow(uint16_t* word);
    bool Refill();
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kUnreadHistory + 65536);
    const uint8_t* begin_ = buffer_.data();  // first byte kept (history start)
    const uint8_t* next_ = begin_;           // next byte to deliver
    const uint8_t* end_ = begin_;            // one past the last byte held
    uint64_t dropped_ = 0;                   // stream bytes before buffer_[0]
    bool eof_ = false;
    bool failed_ = false;
    uint8_t oddByte_ = 0;
};

// Input from bytes held in memory.
std::unique_ptr<InputStream> MemoryInput(std::string bytes);
// Input from a file descriptor (not closed) or a path; nullptr with *error set when it fails.
std::unique_ptr<InputStream> FdInput(int fd, std::string name);
std::unique_ptr<InputStream> FileInput(const std::string& path, std::string* error);

class alignas(kCacheLine) OutputStream {
public:
    OutputStream() = default;
    virtual ~OutputStream() = default;

    // Appends a byte; a full block is written first. Once a write has failed, every later
    // write fails with the same status (the buffer's limit is then its start, so that every
    // write takes the slow path).
    uint16_t WriteByte(uint8_t byte) { return PutBufferedByte(byte) ? 0 : WriteByteSlow(byte); }
    // Low byte first.
    uint16_t WriteWord(uint16_t word) { return PutBufferedWord(word) ? 0 : WriteWordSlow(word); }
    // The buffer paths alone, for the services' fast table: true when the byte or word went
    // into the buffer, false with nothing done when WriteByte or WriteWord must flush first
    // (or the stream has failed).
    // The byte is stored before the position moves on, which the compiler then need not load
    // again; the asm statement keeps it from holding the old and the new position at once.
    bool PutBufferedByte(uint8_t byte) {
        uint8_t* at = next_;
        if (at == limit_) return false;
        *at = byte;
        ++at;
        CVT_KEEP_IN_PLACE(at);
        next_ = at;
        return true;
    }
    // The room is tested on the new position (the same test as limit_ - at < 2: the position
    // never passes the limit), which is stored before the bytes, as in TakeBufferedByte.
    bool PutBufferedWord(uint16_t word) {
        uint8_t* const at = next_;
        const uintptr_t after = reinterpret_cast<uintptr_t>(at) + 2;
        if (after > reinterpret_cast<uintptr_t>(limit_)) return false;
        next_ = at + 2;
        at[0] = static_cast<uint8_t>(word & 0xFF);
        at[1] = static_cast<uint8_t>(word >> 8);
        return true;
    }
    // Appends bytes at once (for a stream layered on this one, or a line of text); the sticky
    // status. The same as as many WriteByte calls.
    uint16_t WriteBlock(const uint8_t* bytes, size_t size);
    // Writes what is buffered; returns the sticky status (0 when all went well).
    uint16_t Flush();

    // The host's account of the output: the status of the first write that failed, whether the
    // stream failed it or the host's failure injection did; 0 while every write went well.
    uint16_t status() const { return failure_; }
    uint64_t BytesWritten() const { return emitted_ + static_cast<uint64_t>(next_ - buffer_.data()); }
    const std::string& error() const { return error_; }
    // Makes this and every later write fail with the given status, as a broken file does.
    void Fail(uint16_t status);
    // Counts one write as failed without failing later ones (an injected failure of one call).
    void NoteFailedWrite(uint16_t status) { if (failure_ == 0) failure_ = status; }

protected:
    // A stream that collects up to capacity bytes before it writes them.
    explicit OutputStream(size_t capacity) : buffer_(capacity) {}
    // Writes a block; false on error (set error_).
    virtual bool Emit(const uint8_t* bytes, size_t size) = 0;
    std::string error_;

private:
    static constexpr size_t kBlockSize = 256 * 1024;
    uint16_t WriteByteSlow(uint8_t byte);
    uint16_t WriteWordSlow(uint16_t word);
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBlockSize);
    uint8_t* next_ = buffer_.data();                 // where the next byte goes
    uint8_t* limit_ = buffer_.data() + buffer_.size();  // end of the buffer; its start once failed
    uint16_t status_ = 0;   // sticky: once set, every write fails with it
    uint16_t failure_ = 0;  // the first failed write's status
    uint64_t emitted_ = 0;  // bytes handed to Emit (or dropped by a failed one)
};

// Output into memory.
class MemoryOutput : public OutputStream {
public:
    // Flushes first, so that the result holds every byte written so far.
    const std::string& bytes() {
        Flush();
        return bytes_;
    }

protected:
    bool Emit(const uint8_t* bytes, size_t size) override;

private:
    std::string bytes_;
};

// Output to a file descriptor (not closed).
std::unique_ptr<OutputStream> FdOutput(int fd, std::string name);

}  // namespace cvt
