// The account of the characters a conversion could not carry: a count for each kind of loss
// and the first place of each, kept by the character model and the transcoding streams and
// read by cvthost for its warnings and for --strict.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cvt {

// A place in a file: line and column (1-based, columns in characters) when known, and the byte
// offset (from 0) when known.
struct TextPlace {
    uint64_t line = 0;     // 0: not known
    uint64_t column = 0;
    int64_t offset = -1;   // -1: not known
};

enum class LossKind : uint8_t {
    InvalidInput,       // bytes that are no character of the input's encoding
    NotInDocumentPage,  // a character that the document page can neither hold nor carry
    NoCharacter,        // a code of the input's page that is no character
    NotInTargetPage,    // a character that the output's page or encoding lacks
    NotPortable,        // a character stored with a value reserved for this conversion only
    StraightQuote,      // a typographic quote that a plain-text export writes as an ASCII quote
    UnknownToDocumentPage,  // a value of the page-dependent part (sets 0x23-0x7F) that the
                            // document page gives no character: a double-byte value with a
                            // single-byte page, or one past the page's numbering
    DroppedNul,         // a NUL byte that the plain-text import drops, where it cannot be carried
    StrayByte,          // a byte of UTF-8 input that begins no character, carried as itself
};
constexpr size_t kLossKinds = 9;

constexpr uint32_t kNoCharacter = 0xFFFFFFFF;

// The character that stands for a stray byte b (0x80-0xFF) of UTF-8 text while it is carried
// through a conversion: kStrayByteBase + b, a lone low surrogate, which no decoder produces.
// The transcoding output writes it back as the byte itself where the output is UTF-8.
constexpr uint32_t kStrayByteBase = 0xDC00;
constexpr bool IsStrayByteCharacter(uint32_t u) { return u >= kStrayByteBase + 0x80 && u <= kStrayByteBase + 0xFF; }

class LossAccount {
public:
    // Counts one loss; the first of each kind keeps its place and character.
    void Note(LossKind kind, const TextPlace& place, uint32_t unicode = kNoCharacter) {
        Entry& e = entries_[static_cast<size_t>(kind)];
        if (e.count++ == 0) {
            e.first = place;
            e.unicode = unicode;
        }
    }
    // Counts the losses of later as if each were noted here after those noted so far.
    void Add(const LossAccount& later) {
        for (size_t i = 0; i < kLossKinds; ++i) {
            const Entry& l = later.entries_[i];
            Entry& e = entries_[i];
            if (l.count == 0) continue;
            if (e.count == 0) {
                e.first = l.first;
                e.unicode = l.unicode;
            }
            e.count += l.count;
        }
    }
    uint64_t Count(LossKind kind) const { return entries_[static_cast<size_t>(kind)].count; }
    const TextPlace& First(LossKind kind) const { return entries_[static_cast<size_t>(kind)].first; }
    uint32_t FirstCharacter(LossKind kind) const { return entries_[static_cast<size_t>(kind)].unicode; }
    uint64_t Total() const {
        uint64_t total = 0;
        for (const Entry& e : entries_) total += e.count;
        return total;
    }

private:
    struct Entry {
        uint64_t count = 0;
        TextPlace first;
        uint32_t unicode = kNoCharacter;
    };
    std::array<Entry, kLossKinds> entries_{};
};

// "line 3, column 7 (byte 41)", "byte 41", or "" when nothing is known.
std::string DescribePlace(const TextPlace& place);
// "U+00E9", "byte 0x81" for a stray byte's character, "" for kNoCharacter.
std::string DescribeCharacter(uint32_t unicode);

}  // namespace cvt
