// Failure injection over the import: every call of ReadByte, UnreadByte and PutPacket, one at
// a time, returns a status of the test's own. Every run must end with that status or a normal
// end, Close must still release the state, and a refused send during Process must be what
// Process returns.
#include <gtest/gtest.h>

#include <string>

#include "tests/import/import_harness.h"

namespace cvt::testing::import {
namespace {

constexpr uint16_t kInjected = 0x7E01;

struct SweepInput {
    const char* name;
    uint16_t format;
    uint16_t codePage;
    std::string input;
};

const SweepInput kInputs[] = {
    {"plain", 160, 0, "ab\r\ncd\rx\n\ry\t\f\0z\x01\x7f\xe9\r"},
    {"double-byte", 160, 932, "a\x81\x40" "b\x81\r\n\x82"},
    {"soft returns", 166, 0, std::string(70, 'w') + "\r\nshort\n\x1a" "after"},
    {"long run", 160, 0, std::string(2045, 'r') + "\r\n"},
    {"delimited", 163, 0, "a,\"b,\"\"c\"\"\",,d\r\n\"e\r\nf\"\r\ng,h::i\"\""},
    {"delimited end in quote", 163, 0, "\"x\"\""},
};

void Prepare(TestHost& th, const SweepInput& in) {
    th.host.fromDir().codePage = in.codePage;
    th.host.fromDir().lineWidth = 7200;
    th.host.SetDelimiters(",", "\r\n", "\"", "");
    th.SetInput(in.input);
}

TEST(ImportFailureSweep, EveryCallOfEachService) {
    for (const SweepInput& in : kInputs) {
        for (Service service : {Service::ReadByte, Service::UnreadByte, Service::PutPacket}) {
            for (uint32_t nth = 1;; ++nth) {
                TestHost th;
                Prepare(th, in);
                th.host.FailCall(service, nth, kInjected);
                const StepRun run = RunSteps(th, in.format);
                const std::string where = std::string(in.name) + " / " + ServiceName(service) + " #" +
                                          std::to_string(nth);
                ASSERT_EQ(run.status.init, 0) << where;
                const uint16_t p = run.status.process;
                EXPECT_TRUE(p == kInjected || IsNormalEnd(p)) << where << ": " << std::hex << p;
                EXPECT_EQ(run.status.close, 0) << where;
                EXPECT_EQ(th.host.LiveBlocks(), 0u) << where;
                EXPECT_TRUE(th.host.allocationErrors().empty()) << where;
                if (service == Service::PutPacket && nth <= run.putsInProcess) {
                    EXPECT_EQ(p, kInjected) << where;  // a refused send is never carried on from
                }
                if (th.host.Calls(service) < nth) break;  // this run made no such call
            }
        }
    }
}

// A look-ahead read that fails delivered no byte: stepping back over it would hand an earlier
// byte to the loop a second time. Each read fails once in turn, as at an end of the input;
// the text never holds more 'b' values than the input has.
TEST(ImportFailureSweep, FailedReadInsideALookAheadDeliversNoByteTwice) {
    const std::string input = "a\rb,b\"b\"\"b\"b";
    for (uint32_t nth = 1; nth <= 12; ++nth) {
        TestHost th;
        th.host.SetDelimiters(",", "\r\n", "\"", "");
        th.SetInput(input);
        th.host.FailCall(Service::ReadByte, nth, kStatusEndOfInput);
        th.Import(Plaincnv(), 163);
        size_t bs = 0;
        for (const Packet& p : th.packets()) {
            for (uint16_t v : p.code == 0 ? p.Values() : std::vector<uint16_t>{}) bs += v == 'b';
        }
        EXPECT_LE(bs, 5u) << nth;
    }
}

}  // namespace
}  // namespace cvt::testing::import
