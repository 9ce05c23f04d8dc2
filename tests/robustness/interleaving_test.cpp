// Conversions that take turns in one loaded library: two exports of the same form fed packet by
// packet in alternation, and two imports started one after the other and run and closed in
// turn, each write exactly what it writes alone. Every call re-binds its direction to the
// context it is given, so nothing of one conversion may leak into the other.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/robustness/robustness_inputs.h"

namespace cvt::testing::robustness {
namespace {

// The seed alone fixes the stream, so a test can build the same packets again. About half of the
// packets are text runs and the rest function codes; both can come out empty, with no values or no
// data bytes.
std::vector<Packet> RandomStream(uint32_t seed, size_t count) {
    std::mt19937 random(seed);
    // Draws from 0 to n - 1. n must be at least 1, since 0 would wrap to the whole 32-bit range.
    auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    static constexpr uint8_t kCodes[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x83, 0x87, 0x88, 0x94, 0xA0, 0xA9, 0xAA, 0xAD,
                                         0xC1, 0xC2, 0xC3, 0xC6, 0xC7, 0xD0, 0xD5, 0xD8, 0xDC, 0xDE};
    std::vector<Packet> packets;
    for (size_t i = 0; i < count; ++i) {
        if (below(2) == 0) {
            std::vector<uint16_t> values(below(60));
            for (uint16_t& v : values) {
                const uint32_t pick = below(10);
                // Seven values in ten are printable ASCII, 0x20 to 0x7E; two are control values
                // 0xFF04 to 0xFF08; one lies in 0x0100 to 0x01FF.
                v = pick < 7 ? static_cast<uint16_t>(0x20 + below(0x5F)) : pick < 9 ? static_cast<uint16_t>(0xFF04 + below(5))
                                                                                  : static_cast<uint16_t>(0x100 + below(0x100));
            }
            packets.push_back(Packet::Text(values));
            continue;
        }
        const uint8_t code = kCodes[below(sizeof kCodes)];
        static constexpr uint8_t kSubcodes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x0B, 0x31, 0x34, 0x62};
        std::vector<uint8_t> data(below(8));
        for (uint8_t& b : data) b = static_cast<uint8_t>(below(256));
        // Replaces the random bytes only after they are drawn. The subcode stays random, so these
        // six bytes also go out under subcodes other than the date one.
        if (code == 0xD8) data = {0x0D, 0xF1, 0x2F, 0x00, 0x10, 0xF1};  // a short date format
        // Codes below 0xD0 go out with subcode 0; 0xC1 does, for instance, while 0xD5 gets one
        // from the table.
        packets.push_back(Packet::Function(code, code >= 0xD0 ? kSubcodes[below(sizeof kSubcodes)] : 0, data));
    }
    return packets;
}

// One export's host and its output. The host owns the output, so out is taken before the move and
// may be used only while the host keeps that output.
struct ExportSide {
    Host host;
    MemoryOutput* out = nullptr;
    explicit ExportSide(uint16_t format) {
        auto output = std::make_unique<MemoryOutput>();
        out = output.get();
        host.SetOutput(std::move(output));
        host.toDir().formatId = format;
    }
};

// Gives the reference bytes for the interleaved run, from a host of its own that is gone on
// return; the bytes are returned as a copy. The checks are EXPECT because ASSERT needs a function
// that returns void.
std::string ExportAlone(const ExportForm& form, const std::vector<Packet>& packets) {
    ExportSide side(form.format);
    const RunStatus status = RunExport(ModuleOf(form.scriva), side.host, form.format, packets);
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    return side.out->bytes();
}

TEST(Interleaving, TwoExportsOfOneFormTakingTurnsWriteWhatEachWritesAlone) {
    for (const ExportForm& form : ExportForms()) {
        SCOPED_TRACE(form.format);
        // The seeds differ by one, so for format 160 they are 160 and 161. The lengths differ too:
        // after 1100 turns b has run out, and the last 400 packets of a are processed while b is
        // still open.
        const std::vector<Packet> a = RandomStream(form.format, 1500), b = RandomStream(form.format + 1, 1100);
        const std::string aloneA = ExportAlone(form, a), aloneB = ExportAlone(form, b);
        // Guards against a comparison of outputs that are empty or nearly so, which would prove
        // little.
        ASSERT_GT(aloneA.size(), 200u);
        ASSERT_GT(aloneB.size(), 200u);
        const DriverModule& module = ModuleOf(form.scriva);
        ExportSide sideA(form.format), sideB(form.format);
        // Both exports are started before either gets a packet, so the second start happens while
        // the first conversion is live.
        ASSERT_EQ(module.InitTo(sideA.host.context()), 0);
        ASSERT_EQ(module.InitTo(sideB.host.context()), 0);
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (i < a.size()) {
                // Process takes only the context, so the packet has to be in the host's own packet
                // before the call.
                LoadPacket(a[i], &sideA.host.packet());
                ASSERT_EQ(sideA.host.toDir().Process(sideA.host.context()), 0);
            }
            if (i < b.size()) {
                LoadPacket(b[i], &sideB.host.packet());
                ASSERT_EQ(sideB.host.toDir().Process(sideB.host.context()), 0);
            }
        }
        // A closes while B is still open, so B's Close must still work after A has ended.
        EXPECT_EQ(sideA.host.toDir().Close(sideA.host.context()), 0);
        EXPECT_EQ(sideB.host.toDir().Close(sideB.host.context()), 0);
        // Compared with == inside EXPECT_TRUE, so that a mismatch prints at most the first 300
        // bytes and not both whole outputs.
        EXPECT_TRUE(sideA.out->bytes() == aloneA) << Escaped(sideA.out->bytes().substr(0, 300));
        EXPECT_TRUE(sideB.out->bytes() == aloneB) << Escaped(sideB.out->bytes().substr(0, 300));
        EXPECT_EQ(sideA.host.LiveBlocks() + sideB.host.LiveBlocks(), 0u);
    }
}

TEST(Interleaving, TwoImportsStartedTogetherHandOverWhatEachHandsOverAlone) {
    const std::vector<Input>& inputs = FixtureInputs();
    for (const ImportForm& form : ImportForms()) {
        SCOPED_TRACE(form.name);
        // Two different fixtures, the pending run of the first still in its packet while the
        // second runs.
        std::vector<const std::string*> small;
        // Keeps pointers into the fixture list, for files of 1001 to 32767 bytes.
        for (const Input& input : inputs) {
            if (input.bytes.size() > 1000 && input.bytes.size() < 32 * 1024) small.push_back(&input.bytes);
        }
        ASSERT_GE(small.size(), 2u);
        // Neighbouring entries, wrapping at the end: with five files, format 164 takes entries 4
        // and 0. At least two entries are needed for the pair to differ.
        const std::string& first = *small[form.format % small.size()];
        const std::string& second = *small[(form.format + 1) % small.size()];
        // The reference runs finish before the two hosts below are set up.
        const ImportRun aloneFirst = CheckedImport(form, first), aloneSecond = CheckedImport(form, second);
        ASSERT_TRUE(aloneFirst.problems.empty() && aloneSecond.problems.empty());

        Host hostA, hostB;
        hostA.SetInput(MemoryInput(first));
        hostB.SetInput(MemoryInput(second));
        PrepareImport(hostA, form);
        PrepareImport(hostB, form);
        CheckingSink sinkA(form), sinkB(form);
        hostA.SetSink(&sinkA);
        hostB.SetSink(&sinkB);
        hostA.fromDir().formatId = hostB.fromDir().formatId = form.format;
        const DriverModule& module = ModuleOf(form.scriva);
        // The calls go A, B at each stage: B is started before A processes, and B processes
        // between A's Process and A's Close.
        ASSERT_EQ(module.InitFr(hostA.context()), 0);
        ASSERT_EQ(module.InitFr(hostB.context()), 0);
        // A nonzero status can be right for some inputs, so it is judged by form and bytes. A
        // wrong one doesn't end the test, and both Close calls still run.
        EXPECT_TRUE(EndStatusAllowed(form, first, hostA.fromDir().Process(hostA.context())));
        EXPECT_TRUE(EndStatusAllowed(form, second, hostB.fromDir().Process(hostB.context())));
        EXPECT_EQ(hostA.fromDir().Close(hostA.context()), 0);
        EXPECT_EQ(hostB.fromDir().Close(hostB.context()), 0);
        // The sinks are examined only after both Close calls, so that anything handed over as late
        // as Close is included.
        EXPECT_EQ(Summary(sinkA.problems), "");
        EXPECT_EQ(Summary(sinkB.problems), "");
        EXPECT_TRUE(sinkA.items == aloneFirst.items) << sinkA.items.size() << " items, alone " << aloneFirst.items.size();
        EXPECT_TRUE(sinkB.items == aloneSecond.items) << sinkB.items.size() << " items, alone " << aloneSecond.items.size();
        EXPECT_EQ(hostA.LiveBlocks() + hostB.LiveBlocks(), 0u);
    }
}

}  // namespace
}  // namespace cvt::testing::robustness
