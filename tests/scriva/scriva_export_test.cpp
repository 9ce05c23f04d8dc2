// The Scriva text-only export: packets into words and attribute byte pairs, and the first
// failing write ending the packet, driven through the module's entry points.
#include <gtest/gtest.h>

#include <cctype>

#include "host/conversion.h"
#include "tests/scriva/scriva_helpers.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// A nonzero status for injected failures; finding it in the result shows that the driver passed
// the service's status on unchanged.
constexpr uint16_t kInjected = 0x4D22;

// Built from a range, not from a C string, because the expected output contains zero bytes that
// would end the string early.
std::string Bytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

Packet TextRun(std::vector<uint16_t> values) { return Packet::Text(values); }
Packet Fixed(uint8_t code, uint8_t data0) { return Packet::Function(code, 0, {data0}); }

// One row: packets exported in order within a single conversion, and the exact bytes they must
// produce together.
struct ExportCase {
    const char* name;
    std::vector<Packet> packets;
    std::string expected;
};

// Attributes are written as a byte pair, twice the number plus 1 for the F3 and C4 forms, then
// 0xFE. Numbers up to 17 stand, so 17 gives 0x22 or 0x23, and from 18 on 15 is used, giving 0x1E
// or 0x1F; a C4 packet without data counts as number 0. Indents look at bit 0 alone: 0xFE gives
// 0xFC3C and 0xFF gives 0xFC3D. Rows that expect an empty string check that a packet is skipped
// without an error.
const ExportCase kExportCases[] = {
    {"hard return in a run", {TextRun({0x0041, 0xFF04, 0x0042})}, Words({0x0041, 0xF90A, 0x0042})},
    {"in-run value 0xFF05 is a space", {TextRun({0x0041, 0xFF05, 0x0042})},
     Words({0x0041, 0x0020, 0x0042})},
    {"in-run page, soft return and tab", {TextRun({0xFF06, 0xFF07, 0xFF08})},
     Words({0xF90C, 0xF90D, 0xFC45})},
    {"characters of sets 0x00-0x7F pass, 0x8000 and up are dropped",
     {TextRun({0x0041, 0x8041, 0x7FFF, 0xF000, 0xF129, 0xF400, 0xFF00, 0xFF03, 0xFF09, 0xFFFF, 0x0042})},
     Words({0x0041, 0x7FFF, 0x0042})},
    {"attribute values in a run",
     {TextRun({0x0041, 0xF205, 0xF305, 0xF212, 0xF311, 0xF200, 0xF3FF, 0x0042})},
     Words({0x0041}) + Bytes({0x0A, 0xFE, 0x0B, 0xFE, 0x1E, 0xFE, 0x23, 0xFE, 0x00, 0xFE, 0x1F, 0xFE}) +
         Words({0x0042})},
    {"an empty run writes nothing", {TextRun({})}, ""},
    {"control codes",
     {Packet::Code(0x0A), Packet::Code(0x0B), Packet::Code(0x0C), Packet::Code(0x0D),
      Packet::Code(0x01), Packet::Code(0x09)},
     Words({0xF90A, 0x0020, 0xF90C, 0xF90D})},
    {"single-byte functions",
     {Packet::Code(0x93), Packet::Code(0x94), Packet::Code(0x95), Packet::Code(0xA0),
      Packet::Code(0xA9), Packet::Code(0xAA), Packet::Code(0xAB), Packet::Code(0xAC),
      Packet::Code(0xAD), Packet::Code(0xAE)},
     Words({0xFB07, 0xFB07, 0xFB07, 0xFB02, 0xFB05, 0xFB05, 0xFB05, 0xFB03, 0xFB03, 0xFB03})},
    {"codes without a word",
     {Packet::Code(0x8C), Packet::Code(0x83), Packet::Code(0xBF), Packet::Code(0x50),
      Packet::Code(0x0E), Packet::Code(0x7F), Fixed(0xC0, 0x41), Fixed(0xC5, 0x05),
      Packet::Function(0xC6, 0, {0x01}), Packet::Function(0xC7, 0, {0x00, 0x41, 0x00}),
      Fixed(0xC8, 0x02), Fixed(0xCF, 0x02), Packet::Function(0xD0, 0x06, {0x02}),
      Packet::Function(0xD8, 0x00, {0x04, 0xF1}), Fixed(0xFF, 0x01)},
     ""},
    {"tab words", {Fixed(0xC1, 0xF0), Fixed(0xC1, 0x70), Fixed(0xC1, 0x02), Fixed(0xC1, 0x5A)},
     Words({0xFC3E, 0xFC41, 0xFC45, 0xFC51})},
    {"tab rows that write nothing",
     {Fixed(0xC1, 0x08), Fixed(0xC1, 0x20), Fixed(0xC1, 0x28), Fixed(0xC1, 0x88), Fixed(0xC1, 0xA0),
      Fixed(0xC1, 0xAA), Fixed(0xC1, 0xE8), Fixed(0xC1, 0xFF)},
     ""},
    {"indent words",
     {Fixed(0xC2, 0x00), Fixed(0xC2, 0x01), Fixed(0xC2, 0xFE), Fixed(0xC2, 0xFF)},
     Words({0xFC3C, 0xFC3D, 0xFC3C, 0xFC3D})},
    {"attribute functions, 18 and above as 15",
     {Fixed(0xC3, 5), Fixed(0xC4, 5), Fixed(0xC3, 17), Fixed(0xC4, 17), Fixed(0xC3, 18),
      Fixed(0xC4, 18), Fixed(0xC3, 0xFF), Packet::Function(0xC4, 0, {})},
     Bytes({0x0A, 0xFE, 0x0B, 0xFE, 0x22, 0xFE, 0x23, 0xFE, 0x1E, 0xFE, 0x1F, 0xFE, 0x1E, 0xFE,
            0x01, 0xFE})},
};

class ExportCases : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportCases, WritesWords) {
    const ExportCase& c = GetParam();
    // Each row gets its own host, so neither output nor block counts carry over from one case to
    // the next.
    TestHost th;
    const RunStatus status = th.Export(Scrivatext(), kScrivaTextFormat, c.packets);
    EXPECT_EQ(status.init, 0);
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(Escaped(th.Output()), Escaped(c.expected));
    EXPECT_EQ(th.host.LiveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scriva, ExportCases, ::testing::ValuesIn(kExportCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. Two rows whose names differ in
                             // punctuation alone would therefore collide.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

std::string ExportOne(const Packet& packet) {
    TestHost th;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(th.Export(Scrivatext(), kScrivaTextFormat, {packet}).process, 0);
    return th.Output();
}

// Bits 0 and 2 of the tab data byte never change the word.
TEST(ScrivaExport, TabWordIgnoresBits0And2) {
    // The counter is an int because a uint8_t would wrap to 0 and never reach 256.
    for (int d = 0; d < 256; ++d) {
        SCOPED_TRACE(d);
        // Clears bits 0 and 2, so 0x5F is compared with 0x5A, which the table maps to 0xFC51.
        // Values that write nothing are compared too, as two empty outputs.
        const uint8_t base = static_cast<uint8_t>(d & ~0x05);
        EXPECT_EQ(ExportOne(Fixed(0xC1, static_cast<uint8_t>(d))), ExportOne(Fixed(0xC1, base)));
    }
}

TEST(ScrivaExport, WriteWordFailureEndsTheRun) {
    TestHost th;
    // The second write fails, so 0x41 is out, 0x42 is lost and 0x43 is never tried. The call count
    // includes the failing call, hence 2 calls but one word of output.
    th.host.FailCall(Service::WriteWord, 2, kInjected);
    const RunStatus status = th.Export(Scrivatext(), kScrivaTextFormat, {TextRun({0x0041, 0x0042, 0x0043})});
    EXPECT_EQ(status.process, kInjected);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(th.host.Calls(Service::WriteWord), 2u);
    EXPECT_EQ(Escaped(th.Output()), Escaped(Words({0x0041})));
    EXPECT_EQ(th.host.LiveBlocks(), 0u);
}

TEST(ScrivaExport, FailedFirstAttributeByteWritesNoSecond) {
    // The same attribute arrives once as a value in a run and once as a function packet. In the
    // run case a character follows, so the zero WriteWord calls show that the rest of the run is
    // given up as well.
    for (const Packet& packet : {TextRun({0xF205, 0x0041}), Fixed(0xC3, 5)}) {
        TestHost th;
        th.host.FailCall(Service::WriteByte, 1, kInjected);
        EXPECT_EQ(th.Export(Scrivatext(), kScrivaTextFormat, {packet}).process, kInjected);
        EXPECT_EQ(th.host.Calls(Service::WriteByte), 1u);
        EXPECT_EQ(th.host.Calls(Service::WriteWord), 0u);
        EXPECT_EQ(th.Output(), "");
    }
}

// Every WriteWord, WriteByte and AllocBlock call of an export that uses every path fails in
// turn: the status comes back unchanged, nothing of that packet is written after it, Close
// answers 0 and the block is released exactly once.
TEST(ScrivaExport, FailureSweep) {
    // Mixes words and byte pairs, in runs and in single packets, with values that write nothing,
    // such as 0x8000 and the D0 packet. The four attributes take 8 WriteByte calls, so that sweep
    // injects 8 failures and stops at the ninth round.
    const std::vector<Packet> packets = {
        TextRun({0x0041, 0xF205, 0xFF04, 0xF3FF, 0xFF08, 0x8000, 0x0042}),
        Packet::Code(0x0A), Packet::Code(0xAD), Fixed(0xC1, 0xCA), Fixed(0xC2, 0x01),
        Fixed(0xC3, 0x12), Fixed(0xC4, 0x03), Packet::Function(0xD0, 0x06, {0x00}),
        TextRun({0x0043, 0x0044}),
    };
    std::string clean;
    {
        // The output of an undisturbed run is the yardstick for the sweep, so the test stops here
        // if that run fails.
        TestHost th;
        ASSERT_EQ(th.Export(Scrivatext(), kScrivaTextFormat, packets).process, 0);
        clean = th.Output();
    }
    for (Service service : {Service::WriteWord, Service::WriteByte, Service::AllocBlock}) {
        // Has no upper limit of its own; it ends in the first round in which the export makes
        // fewer than nth calls.
        for (uint32_t nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(ServiceName(service)) + " #" + std::to_string(nth));
            TestHost th;
            th.host.FailCall(service, nth, kInjected);
            const RunStatus status = th.Export(Scrivatext(), kScrivaTextFormat, packets);
            // Must come before the status checks: the failure was never reached in this round, so
            // the export ran through normally.
            if (th.host.Calls(service) < nth) break;
            // A failed allocation shows up in the init status, before any packet is processed, so
            // the process and close results are not looked at.
            if (service == Service::AllocBlock) {
                EXPECT_EQ(status.init, kInjected);
            } else {
                EXPECT_EQ(status.process, kInjected);
                EXPECT_EQ(status.close, 0);
                EXPECT_EQ(th.host.Calls(service), nth);  // nothing after the failing write
                const std::string out = th.Output();
                EXPECT_LT(out.size(), clean.size());
                // What was written before the failure must be the start of the full output. The
                // cut may fall inside an attribute pair: if the second WriteByte fails, the output
                // ends with 0x0A and lacks its 0xFE.
                EXPECT_EQ(out, clean.substr(0, out.size()));
            }
            // Checked for all three services: after a failed write the state block has to be
            // released, and after a failed allocation there must be none.
            EXPECT_EQ(th.host.LiveBlocks(), 0u);
            EXPECT_TRUE(th.host.allocationErrors().empty());
        }
    }
}

}  // namespace
}  // namespace cvt::testing
