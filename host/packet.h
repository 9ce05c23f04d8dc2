// A packet of the document stream as the host keeps it outside the driver's buffer: code,
// subcode, count and the data bytes with trailing zero bytes left out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/records.h"

namespace cvt {

// The host's packet data buffer (kPacketDataBytes) stays in place for a whole conversion; a
// zeroed guard follows it so that a driver's read of a zero-terminated string in function data
// ends.
constexpr size_t kPacketGuardSize = 256;

struct Packet {
    uint8_t code = 0;
    uint8_t subcode = 0;
    uint16_t count = 0;
    std::vector<uint8_t> data;  // trailing zero bytes are never stored

    // A text run of the given values.
    static Packet Text(const std::vector<uint16_t>& values);
    // A text run of set-0 characters, one value per byte of an ASCII string.
    static Packet Text(const std::string& ascii);
    // A control code or single-byte function (no data).
    static Packet Code(uint8_t code);
    // A function with data bytes.
    static Packet Function(uint8_t code, uint8_t subcode, std::vector<uint8_t> data);

    // The count values of a text run, zero-extended where data was trimmed.
    std::vector<uint16_t> Values() const;
    // Removes trailing zero data bytes; every constructor and capture already does.
    void Trim();

    bool operator==(const Packet& other) const = default;
};

// The length of the driver-facing packet's data buffer (kPacketDataBytes bytes) without its
// trailing zero bytes. The drivers zero what they used after each send, so most of the buffer
// is zero: it is passed over 64 bytes a step, and only the last step is searched byte by byte.
size_t DataExtent(const CvtPacket& packet);

// The same over the first `within` bytes of the buffer only (at most kPacketDataBytes), for a
// caller that knows every byte from there on to be zero.
size_t DataExtent(const CvtPacket& packet, size_t within);

// The first bytes of the data buffer that an import may have written for this packet since its
// previous send: the count values of a text run; kNoDataSpan bytes for a packet that carries no
// data (control codes, single-byte functions, field and record ends); kFixedDataSpan bytes for
// one whose data has a short fixed layout (fixed-length functions; margins, tab set,
// justification, page width, columns, skip bits, line spacing); the whole buffer for any other
// (strings, dates, regions, codes of no class). The spans are wider than the data they cover,
// as the plain-text import clears 16 bytes after every function.
constexpr size_t kNoDataSpan = 16;
constexpr size_t kFixedDataSpan = 128;
size_t WrittenSpan(const CvtPacket& packet);

// DataExtent of each packet one import puts, in order, without a scan of the whole buffer per
// packet. After a send an import only clears bytes (it zeroes what it used), and before the
// next send it writes within that packet's WrittenSpan; so every non-zero byte of the next
// packet stands below the larger of that span and the previous packet's extent, and only that
// much is looked at. Feed it every packet of one buffer, from the first; a host that writes
// the buffer itself (LoadPacket) between two packets must use DataExtent instead.
class DataExtentTracker {
public:
    size_t Measure(const CvtPacket& packet) {
        const size_t span = WrittenSpan(packet);
        extent_ = DataExtent(packet, span > extent_ ? span : extent_);
        return extent_;
    }
    // In place of Measure for a packet whose extent the caller does not need (a text run's
    // bytes are its count's, a control code carries none): no scan, and the bound it keeps
    // for the next packet (the larger of the span and the last bound) stays sound.
    size_t Bound(const CvtPacket& packet) {
        const size_t span = WrittenSpan(packet);
        if (span > extent_) extent_ = span;
        return extent_;
    }

private:
    size_t extent_ = kPacketDataBytes;  // the previous packet's extent: nothing known at first
};

// Copies the driver-facing packet: code, subcode, count and the whole data buffer, trimmed.
Packet CapturePacket(const CvtPacket& packet);

// Empties the driver-facing packet for a new import: code, subcode and count 0 and the whole
// data buffer, guard included, zero.
void ResetPacket(CvtPacket* packet);

// Fills the driver-facing packet from a stored one; the data buffer (kPacketDataBytes bytes)
// is zeroed first. Data longer than the buffer is cut.
void LoadPacket(const Packet& from, CvtPacket* to);

}  // namespace cvt
