// Stored packets: construction, capture from the driver-facing record, loading back.
#include "host/packet.h"

#include <algorithm>
#include <cstring>

#include "common/stream_codes.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace cvt {

// Builds packets and moves them between the compact stored form and the driver's fixed buffer.
// Capturing measures the buffer's used length from its end and copies that much; loading zeroes
// the buffer and copies the bytes back. Since trailing zeros are dropped, a text run's length is
// known from its count alone, never from the size of its data. WrittenSpan bounds how much of the
// buffer a packet can have touched, so that a caller can measure less than the whole.
Packet Packet::Text(const std::vector<uint16_t>& values) {
    Packet p;
    p.count = static_cast<uint16_t>(values.size());
    p.data.reserve(values.size() * 2);
    for (uint16_t v : values) {
        p.data.push_back(static_cast<uint8_t>(v & 0xFF));
        p.data.push_back(static_cast<uint8_t>(v >> 8));
    }
    // The count stays as set: the values 0x0041 and 0x0000 leave one data byte, 0x41, with count
    // 2, and Values gives both back.
    p.Trim();
    return p;
}

Packet Packet::Text(const std::string& ascii) {
    std::vector<uint16_t> values;
    // Read as unsigned, so a byte from 0x80 up is not sign-extended: 0xE9 becomes 0x00E9.
    for (unsigned char c : ascii) values.push_back(c);
    return Text(values);
}

Packet Packet::Code(uint8_t code) {
    Packet p;
    p.code = code;
    return p;
}

Packet Packet::Function(uint8_t code, uint8_t subcode, std::vector<uint8_t> data) {
    Packet p;
    p.code = code;
    p.subcode = subcode;
    p.data = std::move(data);
    p.Trim();
    return p;
}

std::vector<uint16_t> Packet::Values() const {
    std::vector<uint16_t> values(count, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        // Each half is checked by itself, since trimming may remove just the high byte of a value.
        const uint8_t lo = 2 * i < data.size() ? data[2 * i] : 0;
        const uint8_t hi = 2 * i + 1 < data.size() ? data[2 * i + 1] : 0;
        values[i] = static_cast<uint16_t>(lo | hi << 8);
    }
    return values;
}

void Packet::Trim() {
    while (!data.empty() && data.back() == 0) data.pop_back();
}

namespace {

// The length of data[0, size) without its trailing zero bytes: 8 bytes a step from the end while
// a step finds only zeros, then byte by byte.
size_t Trimmed(const uint8_t* data, size_t size) {
    while (size >= 8) {
        uint64_t word;
        // Copied rather than read through a cast, as the address need not be aligned; byte order
        // does not matter to a test for zero.
        std::memcpy(&word, data + size - 8, sizeof word);
        if (word != 0) break;
        size -= 8;
    }
    while (size > 0 && data[size - 1] == 0) --size;
    return size;
}

// The same 64 bytes a step through SSE2, for a long stretch: most of a packet's buffer is zero,
// since the drivers zero what they used after a send.
#if defined(__i386__) || defined(__x86_64__)
__attribute__((target("sse2"))) size_t TrimmedSse2(const uint8_t* data, size_t size) {
    while (size >= 64) {
        const uint8_t* block = data + size - 64;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48));
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        // The OR of the four parts is zero only where all four are, so the mask is 0xFFFF just
        // when the whole block is zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) break;
        size -= 64;
    }
    // Finishes the block that held a non-zero byte, or the fewer than 64 bytes left at the front.
    return Trimmed(data, size);
}
#endif

// Below this many bytes the word steps cost less than the vector steps' set-up.
constexpr size_t kVectorScanFrom = 256;

}  // namespace

size_t DataExtent(const CvtPacket& packet) { return DataExtent(packet, kPacketDataBytes); }

size_t DataExtent(const CvtPacket& packet, size_t within) {
    // A larger limit is cut to the buffer, so the scan never starts in the guard behind it.
    within = std::min<size_t>(within, kPacketDataBytes);
#if defined(__i386__) || defined(__x86_64__)
    if (within >= kVectorScanFrom) {
        // The processor is asked once; later calls reuse the answer.
        static const bool sse2 = __builtin_cpu_supports("sse2");
        if (sse2) return TrimmedSse2(packet.data, within);
    }
#endif
    return Trimmed(packet.data, within);
}

size_t WrittenSpan(const CvtPacket& packet) {
    using namespace stream;
    const uint8_t code = packet.code;
    // A run of 3 values spans 6 bytes; a count too large for the buffer is held to its size.
    if (code == kTextRun) return std::min<size_t>(2u * packet.count, kPacketDataBytes);
    if (code <= kLastControl) return kNoDataSpan;
    if (code < kFirstSingleByte) return kPacketDataBytes;  // no class
    if (code <= kLastSingleByte) return kNoDataSpan;
    // These range tests depend on their order: each takes the codes that the ones above have left.
    if (code <= kLastFixedLength) return kFixedDataSpan;
    const uint8_t sub = packet.subcode;
    switch (code) {
    case kFormatCode:
        if (sub == kMarginsSub || sub == kTabSetSub || sub == kJustificationSub || sub == kPageWidthSub)
            return kFixedDataSpan;
        break;
    case kColumnsCode:
        if (sub == kColumnsSub || sub == kSkipBitsSub) return kFixedDataSpan;
        break;
    case kCodeFD:
        if (sub == kLineSpacingSub) return kFixedDataSpan;
        break;
    case kMergeCodeDC:
    case kMergeCodeDD:
    case kDelimitedCode: return kNoDataSpan;
    default: break;
    }
    // A subcode not named above gets the whole buffer. Too wide a span only costs scanning time,
    // while too narrow a one would make DataExtentTracker miss data.
    return kPacketDataBytes;
}

Packet CapturePacket(const CvtPacket& packet) {
    Packet p;
    p.code = packet.code;
    p.subcode = packet.subcode;
    p.count = packet.count;
    p.data.assign(packet.data, packet.data + DataExtent(packet));
    return p;
}

void ResetPacket(CvtPacket* packet) {
    packet->code = packet->subcode = 0;
    packet->count = 0;
    // The packet must be allocated with the guard behind its data, as this clears both in one
    // stretch.
    std::memset(packet->data, 0, kPacketDataBytes + kPacketGuardSize);
}

void LoadPacket(const Packet& from, CvtPacket* to) {
    to->code = from.code;
    to->subcode = from.subcode;
    to->count = from.count;
    // Clears what a longer earlier packet left behind, since the copy below covers only the stored
    // bytes. The guard is not touched here.
    std::memset(to->data, 0, kPacketDataBytes);
    if (!from.data.empty()) std::memcpy(to->data, from.data.data(), std::min<size_t>(from.data.size(), kPacketDataBytes));
}

}  // namespace cvt
