// What a well-formed UTF-8 sequence is, byte by byte: the shortest form of a Unicode scalar
// value, no surrogates, nothing past U+10FFFF. Used where the host looks at UTF-8 without
// decoding it (counting an input's sequences to tell whether it is UTF-8).
#pragma once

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

struct Utf8Sequence {
    enum class Kind { Valid, Invalid, Incomplete };
    Kind kind;
    size_t length;  // Valid: the sequence's bytes; Incomplete: the bytes present; Invalid: 0
};

// The sequence that begins at p, with size bytes available (size > 0). Incomplete when the
// bytes present are a well-formed beginning that the end of the bytes cuts off.
constexpr Utf8Sequence Utf8SequenceAt(const uint8_t* p, size_t size) {
    const uint8_t lead = p[0];
    if (lead < 0x80) return {Utf8Sequence::Kind::Valid, 1};
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // shorter forms
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // shorter forms
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {Utf8Sequence::Kind::Invalid, 0};
    }
    for (size_t i = 1; i < length; ++i) {
        if (i == size) return {Utf8Sequence::Kind::Incomplete, size};
        const uint8_t b = p[i];
        if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return {Utf8Sequence::Kind::Invalid, 0};
    }
    return {Utf8Sequence::Kind::Valid, length};
}

// The scalar value of a Valid sequence of length bytes at p.
constexpr uint32_t Utf8Value(const uint8_t* p, size_t length) {
    constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = p[0] & kLeadBits[length];
    for (size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3Fu);
    return value;
}

}  // namespace cvt
