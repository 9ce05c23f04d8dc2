// Random document streams through the plain-text export: text runs, control codes and every
// class of function with random data, lines that run far past column 273, every export form.
// Each run must reach Close with status 0 and release its state; under the sanitize preset it
// must also pass without a sanitizer report.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/layout/layout_packets.h"

namespace cvt::testing::layout {
namespace {

class StreamMaker {
public:
    explicit StreamMaker(uint32_t seed) : random_(seed) {}

    std::vector<Packet> Make(size_t count) {
        std::vector<Packet> packets;
        packets.reserve(count);
        for (size_t i = 0; i < count; ++i) packets.push_back(Next());
        return packets;
    }

private:
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    uint8_t Byte() { return static_cast<uint8_t>(Below(256)); }
    uint16_t Word() { return static_cast<uint16_t>(Below(65536)); }

    uint16_t RunValue() {
        const uint32_t pick = Below(100);
        if (pick < 70) return static_cast<uint16_t>('a' + Below(26));
        if (pick < 78) return 0x20;
        if (pick < 84) return static_cast<uint16_t>(0xFF04 + Below(5));  // returns, page, tab
        if (pick < 88) return static_cast<uint16_t>(0xF200 + Below(0x200));
        if (pick < 92) return static_cast<uint16_t>(0x0100 + Below(0x100));
        if (pick < 95) return static_cast<uint16_t>(0x2400 + Below(0x100));
        return Word();
    }

    Packet TextRun() {
        // Mostly short runs; now and then a long one without line ends, so that lines run far
        // past the last tab stop and past column 273.
        const uint32_t length = Below(10) == 0 ? 300 + Below(1700) : Below(40);
        std::vector<uint16_t> values;
        for (uint32_t i = 0; i < length; ++i) values.push_back(Below(8) == 0 && length > 100 ? 'x' : RunValue());
        return Values(values);
    }

    std::vector<uint8_t> Data(size_t maxSize) {
        std::vector<uint8_t> data(Below(static_cast<uint32_t>(maxSize) + 1));
        for (uint8_t& b : data) b = Byte();
        return data;
    }

    Packet VariableFunction() {
        static constexpr uint8_t kCodes[] = {0xD0, 0xD0, 0xD0, 0xD2, 0xD5, 0xD6, 0xD7, 0xD8,
                                             0xD9, 0xDA, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xF0};
        static constexpr uint8_t kSubcodes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07,
                                                0x0B, 0x10, 0x31, 0x34, 0x62};
        const uint8_t code = kCodes[Below(sizeof kCodes)];
        const uint8_t subcode = Below(8) == 0 ? Byte() : kSubcodes[Below(sizeof kSubcodes)];
        if (code == 0xD0 && subcode == 0x04) {
            std::vector<uint16_t> positions;
            for (int i = 0; i < 40; ++i) positions.push_back(Below(4) == 0 ? 0xFFFF : Word());
            return TabSet(positions, Below(2) == 0 ? 0xFFFF : Word());
        }
        if (code == 0xD0 && subcode == 0x01) return Margins(static_cast<uint16_t>(Below(6000)), static_cast<uint16_t>(Below(3000)));
        if (code == 0xD0 && subcode == 0x0B) return PageWidth(Word());
        return Fn(code, subcode, Data(130));
    }

    Packet Next() {
        const uint32_t pick = Below(100);
        if (pick < 35) return TextRun();
        if (pick < 45) return C(static_cast<uint8_t>(0x01 + Below(0x0D)));
        if (pick < 65) return C(static_cast<uint8_t>(0x80 + Below(0x40)));
        if (pick < 85) return Fn(static_cast<uint8_t>(0xC0 + Below(0x10)), 0, Data(5));
        if (pick < 98) return VariableFunction();
        return Fn(static_cast<uint8_t>(0x0E + Below(0x72)), Byte(), Data(8));
    }

    std::mt19937 random_;
};

TEST(LayoutStress, RandomStreamsRunToTheEnd) {
    for (uint32_t seed : {1u, 2u, 3u, 17u, 4242u}) {
        const std::vector<Packet> packets = StreamMaker(seed).Make(4000);
        for (uint16_t format : {160, 161, 163, 164, 165}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " format " << format);
            TestHost test;
            const RunStatus status = test.Export(Plaincnv(), format, packets);
            EXPECT_EQ(status.init, 0);
            EXPECT_EQ(status.process, 0);
            EXPECT_EQ(status.close, 0);
            EXPECT_EQ(test.host.LiveBlocks(), 0u);
            EXPECT_TRUE(test.host.allocationErrors().empty());
        }
    }
}

// The same streams with a write or a mapping failing from a chosen call on: the export stops
// with that status (a mapping's status is a code that it writes), and Close still releases the
// state.
TEST(LayoutStress, FailuresComeBackUnchanged) {
    constexpr uint16_t kFailure = 0x5A5A;
    const std::vector<Packet> packets = StreamMaker(7).Make(3000);
    for (Service service : {Service::WriteByte, Service::MapCharOut}) {
        for (uint32_t nth : {1u, 2u, 100u, 5000u}) {
            SCOPED_TRACE(::testing::Message() << ServiceName(service) << " from call " << nth);
            TestHost test;
            test.host.FailCall(service, nth, kFailure, true);
            const RunStatus status = test.Export(Plaincnv(), 160, packets);
            // The stream writes hundreds of lines, so an early write failure stops a Process
            // call; a late one may fall in Close, whose flush status is not reported.
            if (service == Service::WriteByte && nth <= 100) {
                EXPECT_EQ(status.process, kFailure);
            } else {
                EXPECT_TRUE(status.process == 0 || status.process == kFailure) << status.process;
            }
            EXPECT_EQ(test.host.LiveBlocks(), 0u);
            EXPECT_TRUE(test.host.allocationErrors().empty());
        }
    }
}

}  // namespace
}  // namespace cvt::testing::layout
