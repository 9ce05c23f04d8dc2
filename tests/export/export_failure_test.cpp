// Write failures: which handler reports a failed WriteByte, and a sweep that makes every call of
// WriteByte, MapCharOut and FreeState fail in turn.
#include <gtest/gtest.h>

#include "common/stream_codes.h"

#include "tests/export/export_harness.h"

namespace cvt::testing {
namespace {

constexpr uint16_t kFault = 0x7E57;
constexpr uint16_t kHardReturn = stream::kRunHardReturn;
constexpr uint16_t kSoftReturn = stream::kRunSoftReturn;
constexpr uint16_t kHardPage = stream::kRunHardPage;
constexpr uint16_t kTab = stream::kRunTab;

TEST(WriteFailure, StopsTheFlushAndDropsTheRestOfTheBuffer) {
    ExportRun run(160);
    run.Text("ABC");
    run.test.host.FailCall(Service::WriteByte, 2, kFault);
    EXPECT_EQ(run.Code(0x0A), kFault);
    EXPECT_EQ(run.Output(), "A");
    EXPECT_EQ(run.State().outCount, 0);
    EXPECT_EQ(run.State().column, 0);
    EXPECT_EQ(run.Text(Values{'D', kHardReturn}), 0);  // the next line is written as usual
    EXPECT_EQ(run.Output(), "AD\r\n");
    EXPECT_EQ(run.Close(), 0);
}

TEST(WriteFailure, EachLineEndReportsItsFlush) {
    struct Case { uint16_t format; std::vector<uint16_t> values; };
    const Case cases[] = {
        {160, {'A', kHardReturn, 'B'}}, {160, {'A', kSoftReturn, 'B'}},
        {160, {'A', kHardPage, 'B'}},   {165, {'A', kHardReturn, 'B'}},
        {165, {'A', kHardPage, 'B'}},   {164, {'A', kHardReturn, 'B'}},
        {164, {'A', kSoftReturn, 'B'}}, {164, {'A', kHardPage, 'B'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.values[1]));
        ExportRun run(c.format);
        run.test.host.FailCall(Service::WriteByte, 1, kFault);
        EXPECT_EQ(run.Text(c.values), kFault);
        EXPECT_EQ(run.State().outCount, 0);  // B was not handled
        EXPECT_EQ(run.State().lastChar, c.values[1] == kSoftReturn ? 'B' : c.values[1]);
        run.Close();
    }
}

// A full buffer is written when the next byte arrives; the byte's handler reports that write
// when the byte is the one whose status it returns.
TEST(WriteFailure, AFullBufferReportsThroughTheByteThatWroteIt) {
    struct Case { uint16_t format; int before; uint16_t value; uint16_t status; std::string held; };
    const Case cases[] = {
        {160, 4096, 'y', kFault, "y"},
        {160, 4095, 0x0141, kFault, "\x40"},      // the low byte of a double-byte code writes
        {160, 4096, 0x0141, 0, "\x8a\x40"},       // the high byte's write is not looked at
        {164, 4093, 0x0141, kFault, "\xc0"},      // the last of the four bytes writes
        {164, 4094, 0x0141, 0, "\x01\xc0"},
        {165, 4096, kSoftReturn, 0, " "},         // a space for a soft return reports 0
        {165, 4096, kTab, kFault, "\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.before) + " " +
                     std::to_string(c.value));
        ExportRun run(c.format);
        const int ahead = c.format == 164 ? 66 : 0;
        std::vector<uint16_t> line = Repeat('x', c.before - ahead);
        run.Text(std::vector<uint16_t>(line.begin(), line.begin() + 2048));
        run.Text(std::vector<uint16_t>(line.begin() + 2048, line.end()));
        ASSERT_EQ(run.State().outCount, c.before);
        run.test.host.FailCall(Service::WriteByte, 1, kFault);
        EXPECT_EQ(run.Text(Values{c.value}), c.status);
        EXPECT_EQ(run.Buffered(), c.held) << Escaped(run.Buffered());
        EXPECT_EQ(run.Output(), "");
        run.Close();
    }
}

// A line end whose first bytes meet a full buffer: the failed write of that buffer is lost
// unless it came from the write whose status the line end reports (the flush, or in format 163
// the LF), and the line end's own bytes go out as usual.
TEST(WriteFailure, ALineEndReportsOnlyItsNamedWrite) {
    struct Case { uint16_t format; int before; uint8_t code; uint8_t spacing; uint16_t status; const char* out; };
    const Case cases[] = {
        {160, 4095, 0x0A, 0, 0, "\n"},           // CR fills the buffer, LF's put writes it
        {160, 4095, 0x0A, 2, 0, "\n\r\n"},       // the extra pair is not looked at either
        {160, 4096, 0x0D, 0, 0, "\r\n"},
        {160, 4096, 0x0C, 0, 0, "\x0c"},
        {164, 4096, 0x0A, 0, 0, "\n"},
        // Format 163 writes a full buffer as the opened first part of its field, quote and all:
        // there every write from the first on fails, and only the status is looked at.
        {163, 4095, 0x0A, 0, kFault, nullptr},   // the LF's put is what a delimited return reports
        {163, 4096, 0x0A, 0, 0, nullptr},        // the CR's is not
        {163, 4096, 0x0D, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.before) + " code " +
                     std::to_string(c.code));
        ExportRun run(c.format);
        run.Send(layout::LineEndsPerReturn(c.spacing));
        const int ahead = c.format == 164 ? 66 : 0;
        run.Text(Repeat('x', 2048));
        run.Text(Repeat('x', c.before - ahead - 2048));
        ASSERT_EQ(run.State().outCount, c.before);
        run.test.host.FailCall(Service::WriteByte, 1, kFault, c.format == 163);
        EXPECT_EQ(run.Code(c.code), c.status);
        run.test.host.ClearFaults();
        if (c.out != nullptr) {
            EXPECT_EQ(Escaped(run.Output()), Escaped(c.out));
        }
        run.Close();
    }
}

// One document touching every path of the core, in each form.
std::vector<Packet> SweepDocument() {
    return {
        Packet::Text(Values{'A', 'b', kTab, 'c', 0x0420, 0x041B, 0x0141, 0x001A, 0x2E40, kSoftReturn,
                      'd', kHardReturn, 'e', kHardPage, 'f', 0xF201, '1'}),
        Packet::Code(0x0A),
        Packet::Text("gh"),
        Packet::Code(0x0D),
        Packet::Code(0x0B),
        Packet::Code(0x0C),
        Packet::Code(0x50),
        Packet::Text(Values{'i', kSoftReturn}),
    };
}

TEST(FailureSweep, EveryStatusComesBackUnchangedAndTheStateIsReleased) {
    for (uint16_t format : {160, 163, 164, 165}) {
        for (Service service : {Service::WriteByte, Service::MapCharOut, Service::FreeState}) {
            for (uint32_t nth = 1;; ++nth) {
                SCOPED_TRACE(std::to_string(format) + " " + ServiceName(service) + " call " +
                             std::to_string(nth));
                TestHost test;
                test.host.SetCharacterModel(&TestModel());
                test.host.FailCall(service, nth, kFault);
                const RunStatus status = test.Export(Plaincnv(), format, SweepDocument());
                const bool injected = test.host.Calls(service) >= nth;
                EXPECT_EQ(status.init, 0);
                EXPECT_TRUE(status.process == 0 || status.process == kFault) << status.process;
                if (service != Service::WriteByte) {
                    EXPECT_EQ(status.process, 0);
                }
                EXPECT_EQ(status.close, injected && service == Service::FreeState ? kFault : 0);
                if (service != Service::FreeState) {
                    EXPECT_EQ(test.host.LiveBlocks(), 0u);
                }
                EXPECT_TRUE(test.host.allocationErrors().empty());
                if (!injected) break;
                ASSERT_LT(nth, 10000u);
            }
        }
    }
}

TEST(FailureSweep, AFailedWriteOfALongLine) {
    for (uint32_t nth : {1u, 2u, 4095u, 4096u, 4097u, 4098u}) {
        SCOPED_TRACE(nth);
        TestHost test;
        test.host.FailCall(Service::WriteByte, nth, kFault);
        const RunStatus status = test.Export(
            Plaincnv(), 160,
            {Packet::Text(Repeat('x', 2048)), Packet::Text(Repeat('x', 2048)),
             Packet::Text(Values{'y', kHardReturn})});
        // The first 4096 bytes go out when y arrives, y and CR LF at the hard return. A failure
        // in the first flush ends the export there: y, stored behind it, goes out at Close.
        EXPECT_EQ(status.process, kFault);
        EXPECT_EQ(status.close, 0);
        EXPECT_EQ(test.host.LiveBlocks(), 0u);
        EXPECT_EQ(test.Output().size(), nth <= 4096 ? nth : nth - 1);
    }
}

}  // namespace
}  // namespace cvt::testing
