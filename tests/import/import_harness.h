// Helpers of the import tests: a readable one-line form of a packet stream, an import run in
// its three steps, a character model that records what MapCharIn is asked, and a recorder of
// the ClearMemory calls a driver makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/services.h"
#include "host/statuses.h"
#include "tests/test_host.h"

namespace cvt::testing::import {

// Text runs as "..." with printable set-0 characters as themselves and every other value as
// <hhhh>; every other packet as its code (and /subcode for variable-length functions), with
// [data bytes] when it carries any. Packets are separated by single spaces.
inline std::string Render(const std::vector<Packet>& packets) {
    std::string out;
    char buffer[16];
    for (const Packet& packet : packets) {
        if (!out.empty()) out += ' ';
        if (packet.code == 0x00) {
            out += '"';
            for (uint16_t v : packet.Values()) {
                if (v >= 0x20 && v < 0x7F && v != '"' && v != '<') {
                    out += static_cast<char>(v);
                } else {
                    std::snprintf(buffer, sizeof buffer, "<%04X>", v);
                    out += buffer;
                }
            }
            out += '"';
            continue;
        }
        if (packet.code >= 0xD0) {
            std::snprintf(buffer, sizeof buffer, "%02X/%02X", packet.code, packet.subcode);
        } else {
            std::snprintf(buffer, sizeof buffer, "%02X", packet.code);
        }
        out += buffer;
        if (packet.count != 0) {
            std::snprintf(buffer, sizeof buffer, "#%u", packet.count);
            out += buffer;
        }
        if (!packet.data.empty()) {
            out += '[';
            for (size_t i = 0; i < packet.data.size(); ++i) {
                std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : " %02X", packet.data[i]);
                out += buffer;
            }
            out += ']';
        }
    }
    return out;
}

// Maps a single byte b to 0x3000 + b and keeps a pair's code as its value, recording every
// code it is asked for: a test sees both what was mapped and how.
class RecordingModel : public CharacterModel {
public:
    uint16_t MapIn(uint16_t, uint16_t code) const override {
        codes.push_back(code);
        return code < 0x100 ? static_cast<uint16_t>(0x3000 + code) : code;
    }
    uint16_t MapOut(uint16_t, uint16_t value) const override { return value; }
    mutable std::vector<uint16_t> codes;
};

// The ClearMemory calls of the current test, as (offset from the packet data, count).
struct ClearCall {
    intptr_t offset;
    uint32_t count;
    bool operator==(const ClearCall&) const = default;
};
inline std::vector<ClearCall>& ClearCalls() {
    static std::vector<ClearCall> calls;
    return calls;
}
inline ClearMemoryFn& OriginalClearMemory() {
    static ClearMemoryFn fn = nullptr;
    return fn;
}
inline uint8_t*& ClearBase() {
    static uint8_t* base = nullptr;
    return base;
}
inline uint16_t CVT_CALL RecordClearMemory(void* memory, uint32_t count) {
    ClearCalls().push_back({static_cast<uint8_t*>(memory) - ClearBase(), count & 0xFFFF});
    return OriginalClearMemory()(memory, count);
}
// Routes the host's ClearMemory through the recorder; install before the import starts.
inline void RecordClears(TestHost& th) {
    ClearCalls().clear();
    ClearBase() = th.host.data();
    OriginalClearMemory() = ClearMemorySlot(th.host.context()->services);
    SetServiceSlot(th.host.context()->services, kSlotClearMemory, &RecordClearMemory);
}

// An import run with the packets and the service call counts seen when Process returned.
struct StepRun {
    RunStatus status;
    std::vector<Packet> afterProcess;  // packets put while Process ran
    uint32_t putsInProcess = 0;        // PutPacket calls made while Process ran
    uint32_t readsInProcess = 0;
};

inline StepRun RunSteps(TestHost& th, uint16_t format) {
    StepRun run;
    CvtContext* ctx = th.host.context();
    th.host.fromDir().formatId = format;
    const uint32_t puts = th.host.Calls(Service::PutPacket);
    const uint32_t reads = th.host.Calls(Service::ReadByte);
    run.status.init = Plaincnv().InitFr(ctx);
    if (run.status.init != 0) return run;
    run.status.process = th.host.fromDir().Process(ctx);
    run.afterProcess = th.packets();
    run.putsInProcess = th.host.Calls(Service::PutPacket) - puts;
    run.readsInProcess = th.host.Calls(Service::ReadByte) - reads;
    run.status.close = th.host.fromDir().Close(ctx);
    return run;
}

}  // namespace cvt::testing::import
