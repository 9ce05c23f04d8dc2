// What a well-formed UTF-8 sequence is, byte by byte: the shortest form of a Unicode scalar
// value, no surrogates, nothing past U+10FFFF. Used where the host looks at UTF-8 without a
// decoder: counting an input's sequences to tell whether it is UTF-8, and the transcoding
// input's table decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cvt {

// The first byte from 0x80 up in [p, end), or end: eight bytes at a time, since ASCII text
// (most of most files) is passed over this way.
inline const uint8_t* FindNonAscii(const uint8_t* p, const uint8_t* end) {
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
    }
    while (p < end && *p < 0x80) ++p;
    return p;
}

// Well-formed UTF-8 by its first byte: the sequence's length (0: the byte begins none) and the
// range of its second byte; every further byte is 0x80-0xBF.
struct Utf8Lead {
    uint8_t length;
    uint8_t secondLow;
    uint8_t secondHigh;
};
constexpr std::array<Utf8Lead, 256> MakeUtf8Leads() {
    std::array<Utf8Lead, 256> leads{};
    for (int b = 0x00; b <= 0x7F; ++b) leads[b] = {1, 0, 0};
    for (int b = 0xC2; b <= 0xDF; ++b) leads[b] = {2, 0x80, 0xBF};
    for (int b = 0xE0; b <= 0xEF; ++b) leads[b] = {3, 0x80, 0xBF};
    leads[0xE0] = {3, 0xA0, 0xBF};  // no overlong form
    leads[0xED] = {3, 0x80, 0x9F};  // no surrogate
    for (int b = 0xF0; b <= 0xF4; ++b) leads[b] = {4, 0x80, 0xBF};
    leads[0xF0] = {4, 0x90, 0xBF};  // no overlong form
    leads[0xF4] = {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return leads;
}
inline constexpr std::array<Utf8Lead, 256> kUtf8Leads = MakeUtf8Leads();

struct Utf8Sequence {
    enum class Kind { Valid, Invalid, Incomplete };
    Kind kind;
    size_t length;  // Valid: the sequence's bytes; Incomplete: the bytes present; Invalid: 0
};

// The sequence that begins at p, with size bytes available (size > 0). Incomplete when the
// bytes present are a well-formed beginning that the end of the bytes cuts off.
constexpr Utf8Sequence Utf8SequenceAt(const uint8_t* p, size_t size) {
    const Utf8Lead lead = kUtf8Leads[p[0]];
    if (lead.length <= 1) return lead.length == 1 ? Utf8Sequence{Utf8Sequence::Kind::Valid, 1}
                                                  : Utf8Sequence{Utf8Sequence::Kind::Invalid, 0};
    if (size < 2) return {Utf8Sequence::Kind::Incomplete, size};
    if (p[1] < lead.secondLow || p[1] > lead.secondHigh) return {Utf8Sequence::Kind::Invalid, 0};
    for (size_t i = 2; i < lead.length; ++i) {
        if (i == size) return {Utf8Sequence::Kind::Incomplete, size};
        if ((p[i] & 0xC0) != 0x80) return {Utf8Sequence::Kind::Invalid, 0};
    }
    return {Utf8Sequence::Kind::Valid, lead.length};
}

// The scalar value of a Valid sequence of length bytes at p.
constexpr uint32_t Utf8Value(const uint8_t* p, size_t length) {
    constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = p[0] & kLeadBits[length];
    for (size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3Fu);
    return value;
}

}  // namespace cvt
