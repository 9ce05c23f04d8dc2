// The reference host's own contract, called through its service table as a driver calls it.
#include <gtest/gtest.h>

#include "host/statuses.h"
#include "host/stream_text.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

CvtServices* Table(Host& host) { return host.context()->services; }

TEST(HostStreams, NineteenUnreadsThenNineteenReadsGiveTheSameBytes) {
    Host host;
    host.SetInput(MemoryInput("abcdefghijklmnopqrstuvwxyz0123456789"));
    CvtContext* ctx = host.context();
    std::string first, again;
    uint8_t b = 0;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(ReadByte(ctx, &b), 0);
    first = "lmnopqrstuvwxyz0123";
    for (int i = 0; i < 19; ++i) ASSERT_EQ(UnreadByte(ctx, &b), 0);
    for (int i = 0; i < 19; ++i) {
        ASSERT_EQ(ReadByte(ctx, &b), 0);
        again += static_cast<char>(b);
    }
    EXPECT_EQ(again, first);
}

TEST(HostStreams, UnreadHistorySurvivesARefill) {
    std::string big(200000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    Host host;
    host.SetInput(MemoryInput(big));
    CvtContext* ctx = host.context();
    uint8_t b;
    // Read across the first buffer boundary, step back 64 bytes, and read them again.
    for (size_t i = 0; i < 65536 + 10; ++i) ASSERT_EQ(ReadByte(ctx, &b), 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(UnreadByte(ctx, &b), 0) << i;
    for (size_t i = 65536 + 10 - 64; i < big.size(); ++i) {
        ASSERT_EQ(ReadByte(ctx, &b), 0);
        ASSERT_EQ(b, static_cast<uint8_t>(big[i])) << i;
    }
    EXPECT_EQ(ReadByte(ctx, &b), kStatusEndOfInput);
    EXPECT_EQ(ReadByte(ctx, &b), kStatusEndOfInput);
}

TEST(HostStreams, ReadWordIsLowByteFirstAndReportsALoneLastByte) {
    Host host;
    host.SetInput(MemoryInput(std::string("\x41\x00\x0A\xF9\x7F", 5)));
    CvtContext* ctx = host.context();
    uint16_t w = 0;
    ASSERT_EQ(ReadWord(ctx, &w), 0);
    EXPECT_EQ(w, 0x0041);
    ASSERT_EQ(ReadWord(ctx, &w), 0);
    EXPECT_EQ(w, 0xF90A);
    EXPECT_EQ(ReadWord(ctx, &w), kStatusOddByte);
    EXPECT_EQ(host.input()->oddByte(), 0x7F);
    EXPECT_EQ(ReadWord(ctx, &w), kStatusEndOfInput);
}

TEST(HostStreams, WriteBytePairEqualsWriteWord) {
    testing::TestHost a, b;
    ASSERT_EQ(WriteByte(a.host.context(), 0x1E), 0);
    ASSERT_EQ(WriteByte(a.host.context(), 0xFE), 0);
    ASSERT_EQ(WriteWord(b.host.context(), 0xFE1E), 0);
    EXPECT_EQ(a.Output(), std::string("\x1E\xFE"));
    EXPECT_EQ(a.Output(), b.Output());
}

TEST(HostStreams, AFailedOutputFailsEveryLaterWrite) {
    testing::TestHost t;
    t.host.output()->Fail(kStatusWriteError);
    EXPECT_EQ(WriteByte(t.host.context(), 'a'), kStatusWriteError);
    EXPECT_EQ(WriteWord(t.host.context(), 0x4142), kStatusWriteError);
    EXPECT_EQ(t.Output(), "");
}

// A handle without its stream is refused by every stream service in both tables: before a
// stream is set, and after it is taken away or set to none. The fast table also refuses the
// other direction's handle (the instrumented one finds the Host's stream from either handle).
TEST(HostStreams, AHandleWithoutItsStreamIsABadArgument) {
    for (ServiceTable table : {ServiceTable::Fast, ServiceTable::Instrumented}) {
        Host host(table);
        CvtContext* ctx = host.context();
        const CvtServices* s = Table(host);
        uint8_t b = 0x55;
        uint16_t w = 0x5555;
        const auto refusedOn = [&](uint32_t in, uint32_t out) {
            EXPECT_EQ(ReadByteSlot(s)(in, &b), kStatusBadArgument);
            EXPECT_EQ(UnreadByteSlot(s)(in, &b), kStatusBadArgument);
            EXPECT_EQ(ReadWordSlot(s)(in, &w), kStatusBadArgument);
            EXPECT_EQ(WriteByteSlot(s)(out, 'a'), kStatusBadArgument);
            EXPECT_EQ(WriteWordSlot(s)(out, 0x4142), kStatusBadArgument);
        };
        refusedOn(ctx->input, ctx->output);
        host.SetInput(MemoryInput("ab"));
        host.SetOutput(std::make_unique<MemoryOutput>());
        refusedOn(ctx->output, ctx->input);  // each service takes its own handle only
        ASSERT_EQ(ReadByte(ctx, &b), 0);
        EXPECT_EQ(b, 'a');
        ASSERT_EQ(WriteWord(ctx, 0x4142), 0);
        const std::unique_ptr<InputStream> input = host.TakeInput();
        const std::unique_ptr<OutputStream> output = host.TakeOutput();
        refusedOn(ctx->input, ctx->output);
        host.SetInput(nullptr);
        host.SetOutput(nullptr);
        refusedOn(ctx->input, ctx->output);
        EXPECT_EQ(b, 'a');
        EXPECT_EQ(w, 0x5555);
        EXPECT_EQ(static_cast<MemoryOutput*>(output.get())->bytes(), "BA");
        EXPECT_EQ(input->BytesRead(), 1u);
    }
}

// ClearMemory clears exactly the bytes asked for, none with a count of 0, at every length
// (each takes its own path up to 32) and at an odd address.
TEST(HostServices, ClearMemoryClearsExactlyItsCount) {
    for (ServiceTable table : {ServiceTable::Fast, ServiceTable::Instrumented}) {
        Host host(table);
        uint8_t* data = host.data();
        for (uint16_t count = 0; count <= 70; ++count) {
            SCOPED_TRACE(count);
            std::memset(data, 0x55, 80);
            ClearMemory(host.context(), data + 3, count);
            for (uint16_t i = 0; i < 80; ++i) ASSERT_EQ(data[i], i >= 3 && i < 3 + count ? 0 : 0x55) << i;
        }
    }
}

// The drivers measure the name strings of the settings.
TEST(HostServices, WideStrLenCountsToTheTerminator) {
    Host host(ServiceTable::Instrumented);
    host.SetMonthNames({u"May", u""});
    const uint8_t* names = reinterpret_cast<const uint8_t*>(&host.settings()) + offsetof(CvtSettings, monthNames);
    const uint16_t *may, *empty;
    std::memcpy(&may, names, 4);
    std::memcpy(&empty, names + 4, 4);
    EXPECT_EQ(WideStrLenSlot(Table(host))(may), 3);
    EXPECT_EQ(WideStrLenSlot(Table(host))(empty), 0);
    EXPECT_EQ(host.Calls(Service::WideStrLen), 2u);

    // A string behind a copy of the name's tag is measured, but is no name of this Host's:
    // the call is counted on no Host.
    constexpr size_t kTagUnits = sizeof(HostTag) / 2;
    std::vector<uint16_t> copy(kTagUnits + 4, 0);
    std::memcpy(copy.data(), may - kTagUnits, 2 * (kTagUnits + 3));
    EXPECT_EQ(WideStrLenSlot(Table(host))(copy.data() + kTagUnits), 3);
    EXPECT_EQ(Host::FromName(copy.data() + kTagUnits), nullptr);
    EXPECT_EQ(Host::FromName(may), &host);
    EXPECT_EQ(host.Calls(Service::WideStrLen), 2u);
}

TEST(HostAllocation, BlocksAreZeroFilledAndAccountedFor) {
    Host host;
    CvtContext* ctx = host.context();
    void* field = reinterpret_cast<uint8_t*>(ctx) + offsetof(CvtContext, toState);
    ASSERT_EQ(AllocStateSlot(Table(host))(field, 4272), 0);
    const auto* block = static_cast<const uint8_t*>(ctx->toState);
    for (int i = 0; i < 4272; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(host.LiveBlocks(), 1u);
    EXPECT_EQ(FreeStateSlot(Table(host))(field), 0);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_TRUE(host.allocationErrors().empty());
}

TEST(HostAllocation, ATwiceFreedOrNeverFreedBlockIsReported) {
    Host host;
    CvtContext* ctx = host.context();
    void* from = reinterpret_cast<uint8_t*>(ctx) + offsetof(CvtContext, fromState);
    void* to = reinterpret_cast<uint8_t*>(ctx) + offsetof(CvtContext, toState);
    ASSERT_EQ(AllocBlockSlot(Table(host))(from, 331), 0);
    ASSERT_EQ(AllocBlockSlot(Table(host))(to, 1), 0);
    FreeBlockSlot(Table(host))(from);
    EXPECT_EQ(FreeBlockSlot(Table(host))(from), kStatusBadArgument);
    ASSERT_EQ(host.allocationErrors().size(), 1u);
    EXPECT_EQ(host.allocationErrors()[0], "block released twice");
    EXPECT_EQ(host.LiveBlocks(), 1u);  // the export block was never released
}

TEST(HostFaults, TheNthCallFailsOnceOrFromThenOn) {
    Host host;
    host.SetInput(MemoryInput("abcdef"));
    CvtContext* ctx = host.context();
    uint8_t b;
    host.FailCall(Service::ReadByte, 2, 0x4444);
    EXPECT_EQ(ReadByte(ctx, &b), 0);
    EXPECT_EQ(ReadByte(ctx, &b), 0x4444);
    EXPECT_EQ(ReadByte(ctx, &b), 0);
    EXPECT_EQ(b, 'b');  // the failed call consumed nothing
    host.FailCall(Service::ReadByte, 1, 0x5555, true);
    EXPECT_EQ(ReadByte(ctx, &b), 0x5555);
    EXPECT_EQ(ReadByte(ctx, &b), 0x5555);
    EXPECT_EQ(host.Calls(Service::ReadByte), 5u);
}

TEST(HostSettings, DelimitersAreCutToTheirFieldsAndMergeFlagsAreReachable) {
    Host host;
    host.SetDelimiters(std::string(25, 'f'), "\r\n", "1234567", "");
    const CvtSettings& s = host.settings();
    EXPECT_EQ(std::string(s.fieldDelimiter, 20), std::string(20, 'f'));
    EXPECT_EQ(std::string(s.quoteString, 6), "123456");
    host.SetMergeFlags(0x18);
    const auto* info = static_cast<const uint8_t*>(host.context()->mergeInfo);
    const uint8_t* record;
    std::memcpy(&record, info + kMergeInfoLinkOffset, 4);
    EXPECT_EQ(record[kMergeFlagsOffset], 0x18);
}

TEST(StreamText, DumpAndLoadAreLossFree) {
    std::vector<Packet> stream = {
        Packet::Function(0xD0, 0x06, {0x00}),
        Packet::Text(std::vector<uint16_t>{'D', 'e', 'a', 'r', ' ', '"', '\\', 0xFF04, 0xFF08, 0x0141, 0, 0x2401}),
        Packet::Code(0x0A),
        Packet::Function(0xC1, 0, {0xE0}),
        Packet::Function(0xD5, 0x07, {}),
        Packet::Function(0x50, 0, {1, 0, 2}),
        Packet::Text(std::vector<uint16_t>{}),
    };
    Packet odd = Packet::Code(0x83);
    odd.count = 3;
    stream.push_back(odd);
    Packet extra = Packet::Text("ab");
    extra.data.push_back(0x00);
    extra.data.push_back(0x07);
    stream.push_back(extra);
    const std::string text = DumpStream(stream);
    std::vector<Packet> back;
    std::string error;
    ASSERT_TRUE(LoadStream(text, &back, &error)) << error << "\n" << text;
    EXPECT_EQ(back, stream) << text;
    EXPECT_EQ(text.substr(0, 14), "justification\n") << text;  // trailing zero data left out
    EXPECT_NE(text.find("text \"Dear \\\"\\\\\" hard-return tab 0x0141 0x0000 0x2401"), std::string::npos) << text;
}

TEST(StreamText, CommentsBlankLinesAndErrorsByLine) {
    std::vector<Packet> packets;
    std::string error;
    ASSERT_TRUE(LoadStream("# letter\n\ntext \"A\"  # first\nhard-return\n", &packets, &error)) << error;
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1], Packet::Code(0x0A));
    packets.clear();
    EXPECT_FALSE(LoadStream("text \"A\"\nfrobnicate\n", &packets, &error));
    EXPECT_EQ(error, "line 2, column 1: unknown packet \"frobnicate\"");
    EXPECT_FALSE(LoadStream("0xD0/0x06 data 1\n", &packets, &error));
    EXPECT_EQ(error, "line 1, column 16: bad data byte \"1\"");
}

}  // namespace
}  // namespace cvt

namespace cvt {
namespace {

// The data's length without trailing zeros, wherever its last non-zero byte stands: inside or
// at the edge of a 64-byte step, and at either end of the buffer.
TEST(HostPackets, ACaptureKeepsTheDataUpToItsLastNonZeroByte) {
    Host host;
    CvtPacket& packet = host.packet();
    for (size_t last : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{2047}, size_t{4032},
                        size_t{4095}}) {
        SCOPED_TRACE(last);
        std::memset(packet.data, 0, kPacketDataBytes);
        packet.data[0] = 0x11;
        packet.data[last] = 0x22;
        EXPECT_EQ(DataExtent(packet), last + 1);
        const Packet captured = CapturePacket(packet);
        ASSERT_EQ(captured.data.size(), last + 1);
        EXPECT_EQ(captured.data.back(), 0x22);
    }
    std::memset(packet.data, 0, kPacketDataBytes);
    EXPECT_EQ(DataExtent(packet), 0u);
}

// The tracker gives the full scan's extent for every packet of a stream put as an import puts
// it: each packet's data written within its class's span, and after each send some prefix of
// the buffer cleared (all it used, less, or nothing), so that bytes of earlier packets remain.
TEST(HostPackets, TheTrackedExtentIsTheScannedOneForEveryPacketOfAnImport) {
    struct Kind {
        uint8_t code, subcode;
        uint16_t bytes;  // data bytes a function of this kind carries
    };
    // A run, control codes, single-byte and fixed-length functions, the field and record ends,
    // settings, and functions of no fixed layout (a string at offset 65, a date, a region, a
    // code of no class).
    constexpr Kind kKinds[] = {{0x00, 0, 0},    {0x0A, 0, 0},    {0x0C, 0, 0},    {0xA0, 0, 0},
                               {0xC1, 0, 1},    {0xC7, 0, 5},    {0xDE, 0x31, 0}, {0xDC, 0x01, 0},
                               {0xD0, 0x01, 4}, {0xD0, 0x04, 102}, {0xD0, 0x06, 1}, {0xFD, 0x01, 4},
                               {0xD7, 0x07, 300}, {0xD8, 0x00, 80}, {0xD5, 0x02, 40}, {0x50, 0, 4096}};
    uint32_t seed = 15;
    auto below = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    Host host;
    CvtPacket& packet = host.packet();
    ResetPacket(&packet);
    DataExtentTracker tracker;
    for (int i = 0; i < 20000; ++i) {
        const Kind kind = kKinds[below(std::size(kKinds))];
        packet.code = kind.code;
        packet.subcode = kind.subcode;
        packet.count = kind.code == 0 ? static_cast<uint16_t>(below(8) == 0 ? 2040 + below(9) : below(40)) : 0;
        const size_t span = kind.code == 0 ? std::min<size_t>(2u * packet.count, kPacketDataBytes) : kind.bytes;
        // Sparse bytes, zeros among them, the last of the span sometimes set.
        for (size_t n = below(6); n > 0 && span > 0; --n) packet.data[below(static_cast<uint32_t>(span))] = static_cast<uint8_t>(below(256));
        if (span > 0 && below(4) == 0) packet.data[span - 1] = 0x5A;
        SCOPED_TRACE(i);
        const size_t scanned = DataExtent(packet);
        // A text run or control code may be bounded instead of measured; a function never.
        if (kind.code < 0xC0 && below(2) == 0) ASSERT_GE(tracker.Bound(packet), scanned);
        else ASSERT_EQ(tracker.Measure(packet), scanned);
        const size_t cleared = below(3) == 0 ? below(static_cast<uint32_t>(scanned) + 1) : below(2) == 0 ? scanned : 0;
        ClearMemory(host.context(), packet.data, static_cast<uint16_t>(cleared));
    }
}

// Data with zero bytes before its last non-zero one keeps them; a run sent after a function
// whose byte was not cleared carries that byte beyond its values.
TEST(HostPackets, TheTrackedExtentKeepsInnerZerosAndUnclearedBytes) {
    Host host;
    CvtPacket& packet = host.packet();
    ResetPacket(&packet);
    DataExtentTracker tracker;
    packet.code = 0xD0;
    packet.subcode = 0x01;  // margins: the left one 0, the right one at bytes 2-3
    packet.data[3] = 0x01;
    EXPECT_EQ(tracker.Measure(packet), 4u);
    std::memset(packet.data, 0, 4);
    packet.code = 0xC1;
    packet.subcode = 0;
    packet.data[0] = 0x80;
    EXPECT_EQ(tracker.Measure(packet), 1u);
    packet.code = 0x00;  // a run written over the uncleared byte's neighbours
    packet.count = 0;
    EXPECT_EQ(tracker.Measure(packet), 1u);
    packet.data[2] = 'a';
    packet.count = 2;
    EXPECT_EQ(tracker.Measure(packet), 3u);
    std::memset(packet.data, 0, 4);
    packet.count = 0;
    packet.code = 0x0A;
    EXPECT_EQ(tracker.Measure(packet), 0u);
}

}  // namespace
}  // namespace cvt
