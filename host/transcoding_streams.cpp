// Transcoding layers of the host's streams, and the replay of a first block.
#include "host/transcoding_streams.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "host/utf8_sequence.h"

namespace cvt {
namespace {

constexpr uint32_t kByteOrderMark = 0xFEFF;
constexpr uint32_t kEndMark = 0x1A;
constexpr uint8_t kReplacement = '?';
// Held in place of a document code that has no character, until its place is known.
constexpr uint32_t kUnmappedCode = 0xFFFFFFFE;

size_t Utf8Length(uint32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4; }

// Lines end at LF, at CR, and at CR LF (one line end); columns count characters from 1.
struct PlaceCounter {
    uint64_t line = 1, column = 1;
    bool afterCr = false;
    void Advance(uint32_t u) {
        if (u == '\n') {
            if (!afterCr) ++line;
            column = 1;
        } else if (u == '\r') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        afterCr = u == '\r';
    }
};

// The place moved on over count characters; most are no line end and move one column on.
void AdvanceOver(PlaceCounter* place, const uint32_t* chars, size_t count) {
    PlaceCounter p = *place;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t u = chars[k];
        if (u > '\r') {
            ++p.column;
            p.afterCr = false;
        } else {
            p.Advance(u);
        }
    }
    *place = p;
}

// Decodes the well-formed UTF-8 at the front of in, up to room characters, and stops before the
// first byte that does not begin a complete well-formed sequence. A well-formed sequence has
// one reading whichever decoder reads it, so the characters are those the general decoder
// gives; what the bytes at the stop are (no character, or one cut off by the end of in) is left
// to the general decoder to say.
UnicodeDecoder::Result DecodeWellFormedUtf8(const uint8_t* in, size_t size, uint32_t* out, size_t room) {
    size_t i = 0, n = 0;
    while (n < room && i < size) {
        const uint8_t b = in[i];
        if (b < 0x80) {
            out[n++] = b;
            ++i;
            continue;
        }
        const Utf8Lead lead = kUtf8Leads[b];
        if (lead.length == 0 || size - i < lead.length) break;
        const uint8_t second = in[i + 1];
        if (second < lead.secondLow || second > lead.secondHigh) break;
        uint32_t u = b & (0xFF >> (lead.length + 1));
        u = u << 6 | (second & 0x3F);
        bool formed = true;
        for (size_t k = 2; k < lead.length; ++k) {
            const uint8_t next = in[i + k];
            formed = formed && (next & 0xC0) == 0x80;
            u = u << 6 | (next & 0x3F);
        }
        if (!formed) break;
        out[n++] = u;
        i += lead.length;
    }
    return {i, n, UnicodeDecoder::Stop::Done};
}

// Writes the Unicode scalars at the front of in as UTF-8, as many as surely fit in room, moving
// the place on over each, and stops before the first value that is none (a surrogate, a stray
// byte's character, a value past U+10FFFF), which the encoder is left to answer for. Returns
// the values taken; *written the bytes.
size_t EncodeScalarsAsUtf8(const uint32_t* in, size_t count, uint8_t* out, size_t room, size_t* written,
                           PlaceCounter* place) {
    PlaceCounter p = *place;
    uint32_t moved = 0;  // columns moved on since p was last brought up to date
    const size_t end = std::min(count, room / 4);
    size_t i = 0, n = 0;
    for (; i < end; ++i) {
        const uint32_t u = in[i];
        if (u < 0x80) {
            out[n++] = static_cast<uint8_t>(u);
            if (u == '\n' || u == '\r') {
                if (moved != 0) {
                    p.column += moved;
                    p.afterCr = false;
                    moved = 0;
                }
                p.Advance(u);
            } else {
                ++moved;
            }
            continue;
        }
        if (!IsUnicodeScalar(u)) break;
        ++moved;
        if (u < 0x800) {
            out[n] = static_cast<uint8_t>(0xC0 | u >> 6);
            out[n + 1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            n += 2;
            continue;
        }
        if (u < 0x10000) {
            out[n] = static_cast<uint8_t>(0xE0 | u >> 12);
            n += 1;
        } else {
            out[n] = static_cast<uint8_t>(0xF0 | u >> 18);
            out[n + 1] = static_cast<uint8_t>(0x80 | (u >> 12 & 0x3F));
            n += 2;
        }
        out[n] = static_cast<uint8_t>(0x80 | (u >> 6 & 0x3F));
        out[n + 1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        n += 2;
    }
    if (moved != 0) {
        p.column += moved;
        p.afterCr = false;
    }
    *place = p;
    *written = n;
    return i;
}

}  // namespace

PrefixedInput::PrefixedInput(std::string prefix, std::unique_ptr<InputStream> source)
    : prefix_(std::move(prefix)), source_(std::move(source)) {}

long PrefixedInput::Fill(uint8_t* into, size_t max) {
    if (!replayed_ && served_ < prefix_.size()) {
        const size_t n = std::min(max, prefix_.size() - served_);
        std::memcpy(into, prefix_.data() + served_, n);
        served_ += n;
        if (served_ == prefix_.size()) {
            std::string().swap(prefix_);
            replayed_ = true;
        }
        return static_cast<long>(n);
    }
    const long got = source_->ReadBlock(into, max);
    if (got < 0) error_ = source_->error();
    return got;
}

bool ReadFirstBlock(std::unique_ptr<InputStream>* source, size_t size, std::string_view* block, bool* whole,
                    std::string* error) {
    // Reserved, not filled: pages that no byte reaches are never touched.
    std::string bytes;
    bytes.reserve(size);
    std::vector<uint8_t> chunk(std::min<size_t>(size, 65536));
    *whole = false;
    while (bytes.size() < size) {
        const long got = (*source)->ReadBlock(chunk.data(), std::min(chunk.size(), size - bytes.size()));
        if (got < 0) {
            *error = (*source)->error();
            return false;
        }
        if (got == 0) {
            *whole = true;
            break;
        }
        bytes.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
    }
    auto prefixed = std::make_unique<PrefixedInput>(std::move(bytes), std::move(*source));
    *block = prefixed->prefix();
    *source = std::move(prefixed);
    return true;
}

bool BeginsUtf8Character(const CharacterModel& model, std::string_view tail) {
    for (const char fill : {'\x80', '\xBF'}) {
        std::unique_ptr<UnicodeDecoder> decoder = model.OpenDecoder("UTF-8");
        if (!decoder) return false;
        std::string bytes(tail);
        while (bytes.size() < 4) {
            bytes.push_back(fill);
            uint32_t u = 0;
            const UnicodeDecoder::Result r =
                decoder->Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &u, 1);
            if (r.stop == UnicodeDecoder::Stop::Done && r.consumed == bytes.size() && r.produced == 1)
                return IsUnicodeScalar(u);
            if (r.stop != UnicodeDecoder::Stop::Incomplete) break;
        }
    }
    return false;
}

int64_t CountRest(InputStream& stream) {
    std::vector<uint8_t> scratch(65536);
    int64_t count = 0;
    for (;;) {
        const long got = stream.ReadBlock(scratch.data(), scratch.size());
        if (got < 0) return -1;
        if (got == 0) return count;
        count += got;
    }
}

TranscodingInput::TranscodingInput(std::unique_ptr<InputStream> source, std::unique_ptr<UnicodeDecoder> decoder,
                                   const CharacterModel& model, LossAccount* losses, bool offsetsByUtf8)
    : source_(std::move(source)), decoder_(std::move(decoder)), model_(model), losses_(losses), noting_(losses),
      offsetKnown_(offsetsByUtf8) {
    if (!offsetKnown_) return;
    bmpCodes_.assign(0x10000, 0);
    bmpByteCodes_.assign(0x10000, 0);
}

// Keeps the bytes not yet decoded (a character cut off by the block's end) and reads more
// behind them.
bool TranscodingInput::ReadMore(std::string* error) {
    const size_t kept = rawEnd_ - rawBegin_;
    std::memmove(raw_.data(), raw_.data() + rawBegin_, kept);
    rawBegin_ = 0;
    rawEnd_ = kept;
    const long got = source_->ReadBlock(raw_.data() + kept, raw_.size() - kRawSlack - kept);
    if (got < 0) {
        *error = source_->error();
        return false;
    }
    if (got == 0) sourceEnded_ = true;
    rawEnd_ += static_cast<size_t>(got);
    return true;
}

void TranscodingInput::Advance(uint32_t unicode) {
    if (offsetKnown_) offset_ += static_cast<int64_t>(Utf8Length(unicode));
    PlaceCounter counter{line_, column_, afterCr_};
    counter.Advance(unicode);
    line_ = counter.line;
    column_ = counter.column;
    afterCr_ = counter.afterCr;
}

// An ASCII character by the code DocumentCode gave it the first time it was met: the model
// maps a character to the same code all through a conversion. A character without a code (or
// NUL, whose code is 0) takes the general road of Put every time. Only a line end takes the
// whole count of places; any other character moves one column on and one byte.
bool TranscodingInput::PutAscii(uint8_t c, uint8_t* into, size_t* produced) {
    uint16_t code = asciiCodes_[c];
    if (code == 0) {
        code = model_.DocumentCode(c);
        if (code == 0) return false;
        asciiCodes_[c] = code;
        // Met again in UTF-8, one that is its own code and moves the place by one column only
        // is copied as it is (TakeKnownRun).
        if (code == c && c >= 0x20 && !bmpCodes_.empty()) plainAscii_[c] = 1;
    }
    atStart_ = false;
    if (c == kEndMark && firstEndMark_ < 0) firstEndMark_ = offsetKnown_ ? offset_ : 0;
    if (c == kEndMark && stopAtEndMark_) endMarkTaken_ = true;
    if (code > 0xFF) into[(*produced)++] = static_cast<uint8_t>(code >> 8);
    into[(*produced)++] = static_cast<uint8_t>(code);
    if (c == '\n' || c == '\r') {
        Advance(c);
        return true;
    }
    if (offsetKnown_) ++offset_;
    ++column_;
    afterCr_ = false;
    return true;
}

void TranscodingInput::Put(uint32_t unicode, uint8_t* into, size_t* produced) {
    if (unicode < 0x80 && PutAscii(static_cast<uint8_t>(unicode), into, produced)) return;
    if (atStart_) {
        atStart_ = false;
        if (unicode == kByteOrderMark) {
            if (offsetKnown_) offset_ += static_cast<int64_t>(Utf8Length(unicode));
            return;
        }
    }
    if (unicode == kEndMark && firstEndMark_ < 0) firstEndMark_ = offsetKnown_ ? offset_ : 0;
    if (unicode == 0 && firstNul_ < 0) firstNul_ = offsetKnown_ ? offset_ : -1;
    if (!IsUnicodeScalar(unicode)) {
        // A decoder that let a value past Unicode through: no character, never carried.
        if (noting_ != nullptr) noting_->Note(LossKind::InvalidInput, DecodingPlace());
        into[(*produced)++] = kReplacement;
        Advance(kReplacement);
        return;
    }
    const uint16_t code = PutCharacter(unicode, into, produced);
    // Met again, the character takes the same code from the known run (TakeKnownRun).
    if (code != 0 && unicode < bmpCodes_.size()) {
        bmpCodes_[unicode] = code;
        if (code <= 0xFF) bmpByteCodes_[unicode] = static_cast<uint8_t>(code);
        wideCodes_ = wideCodes_ || code > 0xFF;
    }
}

// A character that is one (a decoded scalar, or a stray byte's), as the document page's code;
// returns that code, 0 when the character was replaced (or is NUL).
uint16_t TranscodingInput::PutCharacter(uint32_t unicode, uint8_t* into, size_t* produced) {
    uint16_t code = model_.DocumentCode(unicode);
    const uint16_t own = code;
    if (code == 0 && unicode != 0) {
        if (noting_ != nullptr) noting_->Note(LossKind::NotInDocumentPage, DecodingPlace(), unicode);
        code = kReplacement;
    }
    if (code > 0xFF) into[(*produced)++] = static_cast<uint8_t>(code >> 8);
    into[(*produced)++] = static_cast<uint8_t>(code);
    Advance(unicode);
    return own;
}

namespace {

// The bytes from p on while each is an ASCII byte that plain marks (one that is its own code
// and no control) or begins a well-formed sequence of two or three bytes whose character has
// a code in codes (a byte each where no code takes two); writes the codes at *out. The byte at
// the stop must be 0 (which plain never marks and which continues no sequence): the loop then
// needs no bound of its own. Returns where it stopped.
template <typename Code>
const uint8_t* CopyKnownCharacters(const uint8_t* p, uint8_t** out, const uint8_t* const plain,
                                   const Code* const codes) {
    uint8_t* o = *out;
    for (;;) {
        uint32_t b = *p;
        if (plain[b] != 0) {
            // Two at a time while they last: the byte after a plain one is before the stop
            // or is the stop.
            *o++ = static_cast<uint8_t>(b);
            b = p[1];
            if (plain[b] == 0) {
                ++p;
                continue;
            }
            *o++ = static_cast<uint8_t>(b);
            p += 2;
            continue;
        }
        if (b - 0xC2 < 0x1E) {  // C2-DF: two bytes (C0 and C1 begin only overlong forms)
            const uint32_t second = p[1] ^ 0x80u;
            if (second > 0x3F) break;
            const Code code = codes[(b & 0x1Fu) << 6 | second];
            if (code == 0) break;
            if (sizeof(Code) > 1 && code > 0xFF) *o++ = static_cast<uint8_t>(code >> 8);
            *o++ = static_cast<uint8_t>(code);
            p += 2;
            continue;
        }
        if (b - 0xE0 >= 0x10) break;  // other ASCII, a continuation byte, four bytes or none
        // E0-EF: three bytes.
        const uint32_t second = p[1] ^ 0x80u;
        if (second > 0x3F) break;
        const uint32_t third = p[2] ^ 0x80u;
        if (third > 0x3F) break;
        const uint32_t u = (b & 0x0Fu) << 12 | second << 6 | third;
        if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) break;  // overlong, or a surrogate
        const Code code = codes[u];
        if (code == 0) break;
        if (sizeof(Code) > 1 && code > 0xFF) *o++ = static_cast<uint8_t>(code >> 8);
        *o++ = static_cast<uint8_t>(code);
        p += 3;
    }
    *out = o;
    return p;
}

// Characters in [from, to) of well-formed UTF-8: the bytes that are no continuation byte.
uint64_t CountCharacters(const uint8_t* from, const uint8_t* to) {
    uint64_t n = 0;
    for (; from < to; ++from) n += (*from & 0xC0) != 0x80;
    return n;
}

}  // namespace

// Well-formed UTF-8 of characters met before, from the raw bytes straight into the block: an
// ASCII byte by the code it was first given, a sequence of two or three bytes decoded here and
// given the code its character was first given (the model gives a character the same code all
// through a conversion, and gives it without noting anything). Stops before the first byte
// that is none of these (a character not met yet, NUL, four bytes, a malformed or cut-off
// sequence), which Fill's general road takes. No call leaves the loop, so place() is never
// asked halfway; the places move on at the end as Advance would have moved them. Every
// character taken writes no more bytes than it reads, so one bound keeps both in range.
void TranscodingInput::TakeKnownRun(uint8_t* into, size_t max, size_t* produced) {
    uint8_t* const stop = raw_.data() + rawBegin_ + std::min(rawEnd_ - rawBegin_, max - *produced);
    const uint8_t* const start = raw_.data() + rawBegin_;
    const uint8_t* p = start;
    uint8_t* o = into + *produced;
    const uint8_t* lineStart = nullptr;  // just past the last line end taken
    uint64_t lines = 0;
    // A 0 at the stop ends the copy there (raw_ holds a byte beyond its last one for it).
    const uint8_t atStop = *stop;
    *stop = 0;
    for (;;) {
        p = wideCodes_ ? CopyKnownCharacters(p, &o, plainAscii_.data(), bmpCodes_.data())
                       : CopyKnownCharacters(p, &o, plainAscii_.data(), bmpByteCodes_.data());
        if (p == stop) break;
        // The other ASCII characters met: controls, line ends, the end mark.
        const uint8_t b = *p;
        if (b >= 0x80) break;
        const uint16_t code = asciiCodes_[b];
        if (code - 1u > 0xFEu) break;  // not met yet (or NUL), or a code of two bytes
        if (b == kEndMark && stopAtEndMark_) break;  // Put's road ends the decoding there
        // (The first end mark was met on Put's road, which noted its offset.)
        if (b == '\n' || b == '\r') {
            // CR LF is one line end; a continuation byte is never CR.
            const bool afterCr = p == start ? afterCr_ : p[-1] == '\r';
            if (b == '\r' || !afterCr) ++lines;
            lineStart = p + 1;
        }
        *o++ = static_cast<uint8_t>(code);
        ++p;
    }
    *stop = atStop;
    const size_t consumed = static_cast<size_t>(p - start);
    if (consumed == 0) return;
    if (lineStart != nullptr) {
        line_ += lines;
        column_ = 1 + CountCharacters(lineStart, p);
    } else {
        column_ += CountCharacters(start, p);
    }
    afterCr_ = p[-1] == '\r';
    atStart_ = false;
    rawBegin_ += consumed;
    rawOffset_ += consumed;
    offset_ = static_cast<int64_t>(rawOffset_);
    *produced = static_cast<size_t>(o - into);
}

long TranscodingInput::Decode(uint8_t* into, size_t max, std::string* error) {
    size_t produced = 0;
    while (max - produced >= 2 && !endMarkTaken_) {
        if (rawBegin_ == rawEnd_) {
            if (sourceEnded_) break;
            if (!ReadMore(error)) return -1;
            continue;
        }
        // UTF-8 of characters met before goes straight from the raw bytes; what is left (a
        // character met for the first time and every byte that is no character) goes through
        // the general road below one character at a time, which then resumes the run.
        if (!bmpCodes_.empty() && !atStart_) {
            TakeKnownRun(into, max, &produced);
            if (rawBegin_ == rawEnd_ || max - produced < 2) continue;
        }
        // UTF-8 is decoded here by a table as far as it is well formed; the general decoder
        // takes over where it is not, and says what the bytes there are.
        const size_t room = bmpCodes_.empty() ? std::min(chars_.size(), (max - produced) / 2) : 1;
        UnicodeDecoder::Result r{0, 0, UnicodeDecoder::Stop::Done};
        if (offsetKnown_) r = DecodeWellFormedUtf8(raw_.data() + rawBegin_, rawEnd_ - rawBegin_, chars_.data(), room);
        if (r.produced == 0) r = decoder_->Decode(raw_.data() + rawBegin_, rawEnd_ - rawBegin_, chars_.data(), room);
        for (size_t i = 0; i < r.produced && !endMarkTaken_; ++i) Put(chars_[i], into, &produced);
        if (endMarkTaken_) break;  // the bytes after it are never read
        rawBegin_ += r.consumed;
        rawOffset_ += r.consumed;
        offset_ = static_cast<int64_t>(rawOffset_);
        const bool moved = r.consumed != 0 || r.produced != 0;
        if (r.stop == UnicodeDecoder::Stop::Done && moved) continue;
        if (r.stop == UnicodeDecoder::Stop::Incomplete && !sourceEnded_) {
            if (!ReadMore(error)) return -1;
            continue;
        }
        // Bytes that are no character: one at a time (also when the decoder could not move on),
        // or the cut-off rest at the very end. The characters before them may have filled the
        // block: then they wait for the next.
        if (produced == max) break;
        const uint32_t stray = kStrayByteBase + raw_[rawBegin_];
        if (keepStrayBytes_ && model_.DocumentCode(stray) != 0) {
            // One byte at a time, each carried as itself while the page has codes free for it.
            if (noting_ != nullptr) noting_->Note(LossKind::StrayByte, {line_, column_, offset_}, stray);
            atStart_ = false;
            PutCharacter(stray, into, &produced);
            ++rawBegin_;
            ++rawOffset_;
            offset_ = static_cast<int64_t>(rawOffset_);
            continue;
        }
        const size_t skipped = r.stop == UnicodeDecoder::Stop::Incomplete ? rawEnd_ - rawBegin_ : 1;
        if (noting_ != nullptr) noting_->Note(LossKind::InvalidInput, {line_, column_, offset_});
        atStart_ = false;
        into[produced++] = kReplacement;
        PlaceCounter counter{line_, column_, afterCr_};
        counter.Advance(kReplacement);
        line_ = counter.line;
        column_ = counter.column;
        afterCr_ = false;
        rawBegin_ += skipped;
        rawOffset_ += skipped;
        offset_ = static_cast<int64_t>(rawOffset_);
    }
    return static_cast<long>(produced);
}

long TranscodingInput::Fill(uint8_t* into, size_t max) {
    if (ahead_ != nullptr || (aheadAsked_ && StartAhead(max))) return TakeAhead(into, max);
    std::string error;
    const long got = Decode(into, max, &error);
    if (got < 0) error_ = error;
    return got;
}

// A ring of a few blocks between the decoding thread and the reader. Each block is decoded
// with the room the reader's next Fill gives (its buffer, less the history it keeps of the
// bytes before, which follows from the blocks before) and is taken whole by that Fill, so
// that the blocks are the ones decoded without the thread and what each one reached is what
// the layer tells after that Fill. Either side waits, on a condition variable, only while the
// other is a whole ring behind, and is woken once a block.
struct TranscodingInput::Ahead {
    static constexpr size_t kBlocks = 4;
    struct Block {
        std::vector<uint8_t> bytes;
        long got = 0;        // Decode's answer
        std::string error;   // its read error, when got is -1
        Reached reached;     // the layer's state once the block was decoded
        LossAccount losses;  // the losses noted while it was decoded
        size_t taken = 0;    // bytes the reader has taken
        bool told = false;   // reached and losses are the reader's
    };
    explicit Ahead(size_t room) : capacity(room) {
        for (Block& block : blocks) block.bytes.resize(capacity);
    }
    const size_t capacity;  // the room of the reader's first Fill: its whole buffer
    std::array<Block, kBlocks> blocks;
    std::mutex mutex;  // held while the counts below change, and for stop
    std::condition_variable handed;  // a block was decoded, or the thread stops
    std::condition_variable freed;   // the reader is done with a block, or the thread is to stop
    uint64_t decoded = 0;  // blocks decoded, in turn, by the decoding thread
    uint64_t done = 0;     // blocks the reader is done with
    bool stop = false;
    std::thread thread;
};

TranscodingInput::~TranscodingInput() { StopAhead(); }

// Only for a source of known size beyond the first block: a file's read never waits for a
// writer, so that StopAhead never waits on one; and a text that one block holds gains nothing.
bool TranscodingInput::StartAhead(size_t capacity) {
    aheadAsked_ = false;
    const int64_t size = source_->Size();
    if (size < 0 || static_cast<uint64_t>(size) <= capacity) return false;
    try {
        reached_ = Reaches();
        ahead_ = std::make_unique<Ahead>(capacity);
        ahead_->thread = std::thread([this] { DecodeAheadLoop(); });
    } catch (const std::bad_alloc&) {
        ahead_.reset();
        return false;
    } catch (const std::system_error&) {
        ahead_.reset();
        return false;
    }
    return true;
}

void TranscodingInput::DecodeAheadLoop() {
    Ahead& a = *ahead_;
    size_t history = 0;  // bytes that the reader's buffer keeps in front of the next block
    for (uint64_t n = 0;; ++n) {
        {
            std::unique_lock<std::mutex> lock(a.mutex);
            a.freed.wait(lock, [&] { return a.stop || n - a.done < Ahead::kBlocks; });
            if (a.stop) return;
        }
        Ahead::Block& block = a.blocks[n % Ahead::kBlocks];
        block.losses = LossAccount();
        block.error.clear();
        block.taken = 0;
        block.told = false;
        noting_ = losses_ != nullptr ? &block.losses : nullptr;
        block.got = Decode(block.bytes.data(), a.capacity - history, &block.error);
        block.reached = Reaches();
        {
            const std::lock_guard<std::mutex> lock(a.mutex);
            a.decoded = n + 1;
        }
        a.handed.notify_one();
        // The reader reads no further after the end or an error.
        if (block.got <= 0) return;
        history = std::min(kUnreadHistory, history + static_cast<size_t>(block.got));
    }
}

// The next block decoded, once there is one; the last (the end, an error) is answered again if
// asked again. After StopAhead, the end.
long TranscodingInput::TakeAhead(uint8_t* into, size_t max) {
    Ahead& a = *ahead_;
    {
        std::unique_lock<std::mutex> lock(a.mutex);
        a.handed.wait(lock, [&] { return a.stop || a.decoded != a.done; });
        if (a.decoded == a.done) return 0;
    }
    Ahead::Block& block = a.blocks[a.done % Ahead::kBlocks];
    if (!block.told) {
        block.told = true;
        reached_ = block.reached;
        if (losses_ != nullptr) losses_->Add(block.losses);
    }
    if (block.got < 0) error_ = block.error;
    if (block.got <= 0) return block.got;
    // Whole, unless the reader asks for less than it gave room for (then the rest comes next).
    const size_t n = std::min(max, static_cast<size_t>(block.got) - block.taken);
    std::memcpy(into, block.bytes.data() + block.taken, n);
    block.taken += n;
    if (block.taken == static_cast<size_t>(block.got)) {
        {
            const std::lock_guard<std::mutex> lock(a.mutex);
            ++a.done;
        }
        a.freed.notify_one();
    }
    return static_cast<long>(n);
}

void TranscodingInput::StopAhead() {
    if (ahead_ == nullptr || !ahead_->thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(ahead_->mutex);
        ahead_->stop = true;
    }
    ahead_->freed.notify_one();
    ahead_->thread.join();
}

TranscodingOutput::TranscodingOutput(std::unique_ptr<OutputStream> target, std::unique_ptr<UnicodeEncoder> encoder,
                                     const CharacterModel& model, LossAccount* losses, bool mark)
    : target_(std::move(target)), encoder_(std::move(encoder)), model_(model), losses_(losses) {
    byteUnicode_.fill(kNoCharacter);
    for (int b = 0x80; b < 0x100; ++b) leadByte_[b] = model_.IsDocumentLeadByte(static_cast<uint8_t>(b));
    if (mark) {
        const uint32_t bom = kByteOrderMark;
        const UnicodeEncoder::Result r = encoder_->Encode(&bom, 1, out_.data(), out_.size());
        target_->WriteBlock(out_.data(), r.produced);
    }
}

TranscodingOutput::~TranscodingOutput() { Finish(); }

uint16_t TranscodingOutput::Finish() {
    if (finished_) return target_->status();
    Flush();
    finished_ = true;
    if (pendingLead_ >= 0) {
        // A lead byte with nothing behind it: no character.
        if (losses_ != nullptr) losses_->Note(LossKind::NotInTargetPage, {heldLine_, heldColumn_, -1});
        chars_[held_++] = kReplacement;
        pendingLead_ = -1;
        EncodeHeld();
    }
    const size_t n = encoder_->Finish(out_.data(), out_.size());
    target_->WriteBlock(out_.data(), n);
    return target_->Flush();
}

// Encodes the characters held; one the encoding lacks is written as the other character of its
// JIS pair when the encoding has that one, else noted at its place and written as "?". The
// place of chars_[0] moves on with every character written.
bool TranscodingOutput::EncodeHeld() {
    PlaceCounter place{heldLine_, heldColumn_, heldAfterCr_};
    uint32_t* const chars = chars_.data();
    const size_t count = held_;
    size_t i = 0;
    uint32_t standIn = 0;  // the character whose partner chars[i] now is, 0 when none
    while (i < count) {
        // A code with no character is noted here, at its place, in order with the others.
        if (heldUnmapped_ && chars[i] == kUnmappedCode) {
            if (losses_ != nullptr) losses_->Note(LossKind::NotInTargetPage, {place.line, place.column, -1});
            chars[i] = kReplacement;
        }
        // Scalars as UTF-8 by the layer itself, as far as they go.
        if (utf8_) {
            size_t written = 0;
            const size_t taken = EncodeScalarsAsUtf8(chars + i, count - i, out_.data(), out_.size(), &written, &place);
            target_->WriteBlock(out_.data(), written);
            if (taken != 0) {
                i += taken;
                standIn = 0;
                continue;
            }
        }
        // Stray bytes go out as themselves, between the runs the encoder writes.
        size_t end = count;
        if (writeStrayBytes_) {
            end = i;
            while (end < count && !IsStrayByteCharacter(chars[end])) ++end;
            if (end == i) {
                const uint8_t byte = static_cast<uint8_t>(chars[i] - kStrayByteBase);
                target_->WriteBlock(&byte, 1);
                place.Advance(chars[i]);
                ++i;
                continue;
            }
        }
        // (What the layer writes as UTF-8 itself is done above: the encoder answers for one.)
        if (utf8_) end = i + 1;
        if (heldUnmapped_) end = static_cast<size_t>(std::find(chars + i + 1, chars + end, kUnmappedCode) - chars);
        const UnicodeEncoder::Result r = encoder_->Encode(chars + i, end - i, out_.data(), out_.size());
        target_->WriteBlock(out_.data(), r.produced);
        AdvanceOver(&place, chars + i, r.consumed);
        i += r.consumed;
        if (r.consumed != 0) standIn = 0;
        if (r.stop == UnicodeEncoder::Stop::Unencodable) {
            const uint32_t partner = standIn == 0 ? JisPairPartner(chars[i]) : 0;
            if (partner != 0) {
                standIn = chars[i];
                chars[i] = partner;
                continue;
            }
            const uint32_t lacking = standIn != 0 ? standIn : chars[i];
            if (losses_ != nullptr) losses_->Note(LossKind::NotInTargetPage, {place.line, place.column, -1}, lacking);
            chars[i] = kReplacement;
            standIn = 0;
        } else if (r.consumed == 0) {
            break;  // nothing moved: never expected, but never a loop without end
        }
    }
    heldLine_ = place.line;
    heldColumn_ = place.column;
    heldAfterCr_ = place.afterCr;
    heldUnmapped_ = false;
    held_ = 0;
    return target_->status() == 0;
}

// A code's character, a single byte's from byteUnicode_ once it has one.
uint32_t TranscodingOutput::CodeUnicode(uint16_t code) {
    if (code > 0xFF) return model_.DocumentUnicode(code);
    const uint32_t u = model_.DocumentUnicode(code);
    byteUnicode_[code] = u;
    return u;
}

bool TranscodingOutput::Emit(const uint8_t* bytes, size_t size) {
    // The characters gather in chars_ (held_ of them, kept in a local while no call is made).
    uint32_t* const chars = chars_.data();
    size_t held = held_;
    int lead = pendingLead_;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        uint16_t code = b;
        if (lead >= 0) {
            code = static_cast<uint16_t>(lead << 8 | b);
            lead = -1;
        } else if (leadByte_[b]) {
            lead = b;
            continue;
        }
        uint32_t u = code <= 0xFF ? byteUnicode_[code] : kNoCharacter;
        if (u == kNoCharacter) {
            u = CodeUnicode(code);
            if (u == kNoCharacter) {
                // Noted when it is written, where the place of every character before it is known.
                u = kUnmappedCode;
                heldUnmapped_ = true;
            }
        }
        chars[held++] = u;
        if (held == kHeld) {
            held_ = held;
            const bool written = EncodeHeld();
            held = held_;
            if (!written) break;
        }
    }
    held_ = held;
    pendingLead_ = lead;
    EncodeHeld();
    if (target_->Flush() != 0) {
        error_ = target_->error();
        return false;
    }
    return true;
}

}  // namespace cvt
