// Drives one plaincnv export packet by packet through the test host, with the state block in
// reach, for the export and layout tests. Settings are made by the packets that make them (the
// builders of tests/layout/layout_packets.h); the state block is read by field name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plaincnv/state_blocks.h"
#include "host/character_model.h"
#include "host/packet.h"
#include "tests/layout/layout_packets.h"
#include "tests/test_host.h"

namespace cvt::testing {

// The values of a text run.
using Values = std::vector<uint16_t>;

// A target code page with a double-byte code (0x0141 -> 0x8A40), a mapped end-of-file byte
// (0x0142), a zero result (0x0143) and a digit (0x0135 -> "5"); "?" for every other value.
class TestCharacterModel : public CharacterModel {
public:
    uint16_t MapIn(uint16_t, uint16_t code) const override { return code; }
    uint16_t MapOut(uint16_t, uint16_t value) const override {
        switch (value) {
            case 0x0141: return 0x8A40;
            case 0x0142: return 0x001A;
            case 0x0143: return 0x0000;
            case 0x0135: return 0x0035;
            default: return 0x003F;
        }
    }
};

inline const CharacterModel& TestModel() {
    static const TestCharacterModel model;
    return model;
}

// An export held open: init at construction, Process per packet sent, Close when asked or at
// the end of the test. The state block is in reach between packets, read-only.
class ExportRun {
public:
    explicit ExportRun(uint16_t format) {
        test.host.toDir().formatId = format;
        test.host.SetCharacterModel(&TestModel());
        init = Plaincnv().InitTo(test.host.context());
    }
    ~ExportRun() {
        if (init == 0 && !closed) Close();
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    uint16_t Send(const Packet& packet) {
        LoadPacket(packet, &test.host.packet());
        return test.host.toDir().Process(test.host.context());
    }
    // Sends each packet in turn; the last one's status.
    uint16_t SendAll(const std::vector<Packet>& packets) {
        uint16_t status = 0;
        for (const Packet& packet : packets) status = Send(packet);
        return status;
    }
    uint16_t Text(const std::vector<uint16_t>& values) { return Send(Packet::Text(values)); }
    uint16_t Text(const std::string& ascii) { return Send(Packet::Text(ascii)); }
    uint16_t Code(uint8_t code) { return Send(Packet::Code(code)); }
    uint16_t Close() {
        closed = true;
        return test.host.toDir().Close(test.host.context());
    }

    // The state block, read-only: settings are made by packets, as a host makes them.
    const ExportState& State() { return *static_cast<const ExportState*>(test.host.context()->toState); }
    // The bytes of the buffered line.
    std::string Buffered() {
        const ExportState& state = State();
        return std::string(reinterpret_cast<const char*>(state.outBuffer), state.outCount);
    }
    std::vector<int16_t> TabStops() {
        const ExportState& state = State();
        std::vector<int16_t> stops(kTabStopCount);
        for (int k = 0; k < kTabStopCount; ++k) stops[k] = state.tabStops[k];
        return stops;
    }
    std::string Output() { return test.Output(); }

    TestHost test;
    uint16_t init = 0;
    bool closed = false;
};

// The 66-byte prefix that opens every format-164 output.
inline std::string DocumentPrefix() {
    std::string prefix = "\xff" "SVX" "\x42" + std::string(3, '\0') + "\x01\x0a" + std::string(1, '\0') +
                         "\x01" + std::string(4, '\0') + "\xfb\xff\x05" + std::string(1, '\0') + "\x32" +
                         std::string(45, '\0');
    return prefix;
}

// count copies of one value, for long lines.
inline std::vector<uint16_t> Repeat(uint16_t value, size_t count) {
    return std::vector<uint16_t>(count, value);
}

inline std::vector<uint16_t> Join(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace cvt::testing
