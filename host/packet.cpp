// Stored packets: construction, capture from the driver-facing record, loading back.
#include "host/packet.h"

#include <algorithm>
#include <cstring>

namespace cvt {

Packet Packet::Text(const std::vector<uint16_t>& values) {
    Packet p;
    p.count = static_cast<uint16_t>(values.size());
    p.data.reserve(values.size() * 2);
    for (uint16_t v : values) {
        p.data.push_back(static_cast<uint8_t>(v & 0xFF));
        p.data.push_back(static_cast<uint8_t>(v >> 8));
    }
    p.Trim();
    return p;
}

Packet Packet::Text(const std::string& ascii) {
    std::vector<uint16_t> values;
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
        const uint8_t lo = 2 * i < data.size() ? data[2 * i] : 0;
        const uint8_t hi = 2 * i + 1 < data.size() ? data[2 * i + 1] : 0;
        values[i] = static_cast<uint16_t>(lo | hi << 8);
    }
    return values;
}

void Packet::Trim() {
    while (!data.empty() && data.back() == 0) data.pop_back();
}

Packet CapturePacket(const CvtPacket& packet) {
    Packet p;
    p.code = packet.code;
    p.subcode = packet.subcode;
    p.count = packet.count;
    const uint8_t* data = packet.data;
    size_t used = kPacketDataSize;
    while (used > 0 && data[used - 1] == 0) --used;
    p.data.assign(data, data + used);
    return p;
}

void LoadPacket(const Packet& from, CvtPacket* to) {
    to->code = from.code;
    to->subcode = from.subcode;
    to->count = from.count;
    std::memset(to->data, 0, kPacketDataSize);
    if (!from.data.empty()) std::memcpy(to->data, from.data.data(), std::min(from.data.size(), kPacketDataSize));
}

}  // namespace cvt
