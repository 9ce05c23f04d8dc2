// The layers between the file and the drivers' services for text in an encoding that is no
// code page of the drivers (UTF-8, UTF-16, EUC-JP, ...): the input is decoded and handed to
// the import as the bytes of the document page; the bytes the export writes in the document
// page are encoded back. Both work in blocks, in constant memory, through the character
// model's decoders and encoders, and note every character they cannot carry in a LossAccount.
// Beside them, the layer that replays a first block that the host has looked at.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/character_model.h"
#include "host/loss_account.h"
#include "host/streams.h"

namespace cvt {

// Serves the bytes of prefix, then the rest of source: the stream after its first block was
// read to look at it.
class PrefixedInput : public InputStream {
public:
    PrefixedInput(std::string prefix, std::unique_ptr<InputStream> source);
    int64_t Size() const override { return source_->Size(); }
    InputStream& source() { return *source_; }
    // The bytes to replay; empty once they have all been read.
    std::string_view prefix() const { return prefix_; }

protected:
    long Fill(uint8_t* into, size_t max) override;

private:
    std::string prefix_;  // released once replayed
    size_t served_ = 0;
    bool replayed_ = false;
    std::unique_ptr<InputStream> source_;
};

// Reads up to size bytes from the start of *source (fewer only at its end, *whole then true)
// and replaces *source by a stream that starts over at its first byte; *block views the bytes
// that it holds to replay them, valid until the stream has been read. False with *error on a
// read error. Only the bytes read take memory, one copy of them.
bool ReadFirstBlock(std::unique_ptr<InputStream>* source, size_t size, std::string_view* block, bool* whole,
                    std::string* error);

// True when tail, the bytes of UTF-8 that a block's end cuts off inside a character, can still
// begin a character: the model's decoder takes them once completed with the smallest or the
// largest continuation byte. F4 90 or ED A0 (past U+10FFFF, a surrogate) can begin none.
bool BeginsUtf8Character(const CharacterModel& model, std::string_view tail);

// Reads the rest of a stream and returns how many bytes it held (-1 on a read error).
int64_t CountRest(InputStream& stream);

// Text decoded and written again as the document page's codes (DocumentCode of the model). A
// leading byte-order mark is dropped. Bytes that are no character, and characters that the page
// can neither hold nor carry, become "?" and are noted with their line, column and byte offset.
//
// Decoding ahead (DecodeAhead): the blocks are decoded on a thread of the layer's own, a few
// blocks ahead of the reader, and handed to it whole. The layer then tells (place, firstEndMark,
// firstNul, SourceBytesRead, the losses it notes) only what the blocks the reader has taken
// reached, so that everything it tells is what it tells without the thread, whatever the
// thread decoded beyond them; the decoding thread alone calls the source, the decoder and
// DocumentCode of the model (which must take its calls beside the reader's), until StopAhead.
class TranscodingInput : public InputStream {
public:
    TranscodingInput(std::unique_ptr<InputStream> source, std::unique_ptr<UnicodeDecoder> decoder,
                     const CharacterModel& model, LossAccount* losses, bool offsetsByUtf8);
    ~TranscodingInput() override;
    int64_t Size() const override { return source_->Size(); }
    // The source; with decoding ahead, only once StopAhead has returned.
    InputStream& source() { return *source_; }
    // Source offset of the first U+001A decoded (the import's end mark), -1 before one is seen.
    int64_t firstEndMark() const { return ahead_ ? reached_.firstEndMark : firstEndMark_; }
    // Source offset of the first U+0000 decoded, -1 before one is seen or where offsets are
    // not known.
    int64_t firstNul() const { return ahead_ ? reached_.firstNul : firstNul_; }
    // Place in the source of the next character to be decoded.
    TextPlace place() const { return ahead_ ? reached_.place : DecodingPlace(); }
    // Bytes read from the source to decode what the reader has been given.
    uint64_t SourceBytesRead() const { return ahead_ ? reached_.sourceBytes : source_->BytesRead(); }
    // Decodes ahead on a thread of its own from the first block on, where the source's size is
    // known (a file, not a pipe: the thread's read never waits on a writer) and is more than a
    // block. Called before the first read; where no thread can be started, the blocks are
    // decoded as they are read.
    void DecodeAhead(bool ahead) { aheadAsked_ = ahead; }
    // Stops the decoding thread and waits for it: at once when it waits for the reader, else
    // once its block is done. Nothing it decoded beyond what the reader took is told.
    void StopAhead();
    // Reads each byte that begins no character as the stray byte's character (noted as a
    // StrayByte), to be carried as itself, instead of as "?": for UTF-8 with a few stray bytes.
    // One that the document page has no free code left for is replaced as without this.
    void KeepStrayBytes(bool keep) { keepStrayBytes_ = keep; }
    // Decodes nothing past the first U+001A, which ends the plain-text import unless it reads
    // the end mark as a character: what lies beyond is never converted, so none of its
    // characters may be noted as lost or take one of the page's free codes.
    void StopAtEndMark(bool stop) { stopAtEndMark_ = stop; }

protected:
    long Fill(uint8_t* into, size_t max) override;

private:
    struct Ahead;
    // What the layer tells once it decodes ahead: where the blocks handed to the reader reached.
    struct Reached {
        TextPlace place;
        int64_t firstEndMark = -1;
        int64_t firstNul = -1;
        uint64_t sourceBytes = 0;
    };
    TextPlace DecodingPlace() const { return {line_, column_, offsetKnown_ ? offset_ : -1}; }
    Reached Reaches() const { return {DecodingPlace(), firstEndMark_, firstNul_, source_->BytesRead()}; }
    // Fill's work, on the decoding thread when the layer decodes ahead; -1 with *error on a
    // read error.
    long Decode(uint8_t* into, size_t max, std::string* error);
    bool StartAhead(size_t capacity);
    long TakeAhead(uint8_t* into, size_t max);
    void DecodeAheadLoop();
    bool ReadMore(std::string* error);
    void TakeKnownRun(uint8_t* into, size_t max, size_t* produced);
    void Put(uint32_t unicode, uint8_t* into, size_t* produced);
    bool PutAscii(uint8_t c, uint8_t* into, size_t* produced);
    uint16_t PutCharacter(uint32_t unicode, uint8_t* into, size_t* produced);
    void Advance(uint32_t unicode);

    std::unique_ptr<InputStream> source_;
    std::unique_ptr<UnicodeDecoder> decoder_;
    const CharacterModel& model_;
    LossAccount* losses_;
    // Where the decoding notes its losses: losses_, or the block's own account on the decoding
    // thread, added to losses_ when the reader takes the block.
    LossAccount* noting_;
    bool offsetKnown_;  // character lengths follow from the characters (UTF-8): offsets exact
    bool keepStrayBytes_ = false;
    bool stopAtEndMark_ = false;
    bool endMarkTaken_ = false;  // stopAtEndMark_: the end mark is decoded, and nothing more
    bool aheadAsked_ = false;
    std::unique_ptr<Ahead> ahead_;  // once the decoding thread has started
    Reached reached_;               // the reader's side, once it has
    // Beyond the bytes read: room for the 0 that marks TakeKnownRun's stop.
    static constexpr size_t kRawSlack = 1;
    std::vector<uint8_t> raw_ = std::vector<uint8_t>(65536 + kRawSlack);
    size_t rawBegin_ = 0, rawEnd_ = 0;
    bool sourceEnded_ = false;
    std::vector<uint32_t> chars_ = std::vector<uint32_t>(8192);
    uint64_t line_ = 1, column_ = 1;
    int64_t offset_ = 0;        // source offset of the next character
    uint64_t rawOffset_ = 0;    // source offset of raw_[rawBegin_]
    bool atStart_ = true;
    bool afterCr_ = false;
    int64_t firstEndMark_ = -1;
    int64_t firstNul_ = -1;
    std::array<uint16_t, 128> asciiCodes_{};  // DocumentCode of each ASCII character met, 0 before
    // UTF-8 only: 1 for each ASCII character met that is its own code and no control (no line
    // end, end mark or NUL), 0 for every other byte; and DocumentCode of each character of
    // U+0080-U+FFFF met, 0 before (or when it has none).
    std::array<uint8_t, 256> plainAscii_{};
    std::vector<uint16_t> bmpCodes_;
    // The same while every code met is one byte (wideCodes_ false), a byte each.
    std::vector<uint8_t> bmpByteCodes_;
    bool wideCodes_ = false;
};

// The document page's bytes, decoded by the model (DocumentUnicode, IsDocumentLeadByte) and
// written to target in another encoding, after a byte-order mark when one is asked for. A
// character that the encoding lacks becomes "?" and is noted with its line and column in the
// output. The target is flushed with each block.
class TranscodingOutput : public OutputStream {
public:
    TranscodingOutput(std::unique_ptr<OutputStream> target, std::unique_ptr<UnicodeEncoder> encoder,
                      const CharacterModel& model, LossAccount* losses, bool mark);
    ~TranscodingOutput() override;
    // Writes what is held and ends the encoding in its initial state; the target's status.
    uint16_t Finish();
    // Bytes written to the target so far, in its encoding.
    uint64_t TargetBytes() const { return target_->BytesWritten(); }
    // Writes a stray byte's character as the byte itself: for UTF-8 output of UTF-8 input that
    // had stray bytes. Otherwise such a character is one the encoding lacks.
    void WriteStrayBytes(bool write) { writeStrayBytes_ = write; }
    // The encoder writes UTF-8: the layer then writes each Unicode scalar itself (a scalar has
    // one UTF-8 form, the one every such encoder writes) and leaves the encoder the rest.
    void EncodesUtf8(bool utf8) { utf8_ = utf8; }

protected:
    bool Emit(const uint8_t* bytes, size_t size) override;

private:
    bool EncodeHeld();
    uint32_t CodeUnicode(uint16_t code);

    std::unique_ptr<OutputStream> target_;
    std::unique_ptr<UnicodeEncoder> encoder_;
    const CharacterModel& model_;
    LossAccount* losses_;
    static constexpr size_t kHeld = 16384;  // characters held before they are encoded
    std::vector<uint32_t> chars_ = std::vector<uint32_t>(kHeld + 1);  // + Finish's one
    size_t held_ = 0;
    std::vector<uint8_t> out_ = std::vector<uint8_t>(65536);
    int pendingLead_ = -1;
    bool writeStrayBytes_ = false;
    bool utf8_ = false;
    // The character of each single-byte code of the document page met (DocumentUnicode, which
    // gives a code the same character once it has one), kNoCharacter before; and the lead bytes
    // of its two-byte codes.
    std::array<uint32_t, 256> byteUnicode_;
    std::array<bool, 256> leadByte_{};
    uint64_t heldLine_ = 1, heldColumn_ = 1;  // of chars_[0]
    bool heldAfterCr_ = false;  // the character before chars_[0] was a CR (a CR LF is one line end)
    bool heldUnmapped_ = false;  // chars_ holds kUnmappedCode
    bool finished_ = false;
};

}  // namespace cvt
