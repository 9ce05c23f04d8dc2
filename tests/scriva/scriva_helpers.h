// Helpers of the Scriva text-only tests: word files as bytes, packet streams as readable text,
// and a sink that soils the packet after each send so that tests can see what the driver
// cleared and what it reset.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/format_ids.h"
#include "host/host.h"
#include "host/packet.h"
#include "host/stream_text.h"

namespace cvt::testing {

// A file of 16-bit words, low byte first.
inline std::string Words(const std::vector<uint16_t>& words) {
    std::string bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<char>(w & 0xFF));
        bytes.push_back(static_cast<char>(w >> 8));
    }
    return bytes;
}

// Bytes as the words they hold (an odd last byte is left out).
inline std::vector<uint16_t> AsWords(const std::string& bytes) {
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                              static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return words;
}

// Records each packet, then fills the whole data buffer with 0xAA, the subcode with 0x77 and
// the count with 0x1234, as a host is free to leave them after it took the packet.
class SoilingSink : public PacketSink {
public:
    static constexpr uint8_t kSoil = 0xAA;
    static constexpr uint8_t kSubcode = 0x77;

    uint16_t Put(CvtContext* ctx) override {
        packets.push_back(CapturePacket(*ctx->packet));
        std::memset(ctx->packet->data, kSoil, kPacketDataBytes);
        ctx->packet->subcode = kSubcode;
        ctx->packet->count = 0x1234;
        return 0;
    }

    // Leading data bytes of a packet that are zero before the first soiled byte: the bytes
    // the driver cleared after the packet before it. A packet whose data is all zero (and so
    // stored empty) had its whole buffer cleared.
    static size_t ClearedBytes(const Packet& packet) {
        if (packet.data.empty()) return kPacketDataBytes;
        size_t n = 0;
        while (n < packet.data.size() && packet.data[n] == 0) ++n;
        return n;
    }

    std::vector<Packet> packets;
};

}  // namespace cvt::testing
