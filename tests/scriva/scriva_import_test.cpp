// The Scriva text-only import: words into packets, what is cleared after each send, and the
// failure rules, driven through the module's entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/conversion.h"
#include "host/statuses.h"
#include "host/stream_text.h"
#include "scrivatext/state_blocks.h"
#include "tests/scriva/scriva_helpers.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// Feeds 16-bit words to the import and checks the packets, statuses and service calls that come
// back. The table cases and most tests run a whole conversion through TestHost::Import. The others
// call InitFr, Process and Close themselves, so that they can look at the packet and the state
// block before Close releases the block. FailCall, set before the run, makes the nth call of a
// service answer kInjected, and the tests then follow where that status goes. Each case has its
// own TestHost, so call counts and recorded packets start from nothing.
constexpr uint16_t kInjected = 0x4D21;

// The name also becomes the test's suffix, so it must stay distinct once its punctuation and
// spaces turn into underscores.
struct ImportCase {
    const char* name;
    std::vector<uint16_t> words;
    std::vector<Packet> expected;
};

// Meant for a nonzero data0. A captured packet whose data is all zero is stored empty, so the
// cases with data 0 spell out Packet::Function(code, 0, {}) instead.
Packet Fixed(uint8_t code, uint8_t data0) { return Packet::Function(code, 0, {data0}); }

// Words that belong in a run become values of one text packet, while a function word ends the run
// and makes a packet of its own. For attribute words, bit 0 of the low byte picks the code (even
// 0xC3, odd 0xC4) and the remaining bits are the data. So 0xFE23 gives 0xC4 with 0x23 >> 1 = 17,
// and 0xFE24 gives 0xC3 with 18.
const ImportCase kImportCases[] = {
    {"empty file", {}, {}},
    {"characters pass unchanged, from 0xF000 up too",
     {0x0041, 0x2421, 0x8000, 0xF205, 0xF300, 0xF8FF},
     {Packet::Text(std::vector<uint16_t>{0x0041, 0x2421, 0x8000, 0xF205, 0xF300, 0xF8FF})}},
    {"in-run words", {0x0041, 0xF909, 0xF90A, 0xF90C, 0xF90D, 0x0042},
     {Packet::Text(std::vector<uint16_t>{0x0041, 0xFF08, 0xFF04, 0xFF06, 0xFF07, 0x0042})}},
    {"hard return between two characters", {0x0041, 0xF90A, 0x0042},
     {Packet::Text(std::vector<uint16_t>{0x0041, 0xFF04, 0x0042})}},
    {"words of no meaning leave the run unbroken",
     {0x0041, 0xF900, 0xF90B, 0xF9FF, 0xFA00, 0xFAFF, 0xFB00, 0xFB04, 0xFB06, 0xFBFF,
      0xFC3A, 0xFC43, 0xFC38, 0xFC53, 0xFC00, 0xFD3C, 0xFF04, 0xFFFF, 0x0042},
     {Packet::Text(std::vector<uint16_t>{0x0041, 0x0042})}},
    {"space function between characters", {0x0041, 0xFB02, 0x0042},
     {Packet::Text("A"), Packet::Code(0xA0), Packet::Text("B")}},
    {"the four function words", {0xFB02, 0xFB03, 0xFB05, 0xFB07},
     {Packet::Code(0xA0), Packet::Code(0xAC), Packet::Code(0xA9), Packet::Code(0x93)}},
    {"tab and indent words", {0xFC45, 0xFC39, 0xFC3C, 0xFC3D, 0xFC4A},
     {Fixed(0xC1, 0x02), Fixed(0xC1, 0x80), Packet::Function(0xC2, 0, {}), Fixed(0xC2, 0x01),
      Fixed(0xC1, 0xF0)}},
    {"attribute words", {0xFE05, 0xFE04, 0xFE00, 0xFE01, 0xFE22, 0xFE23, 0xFE24, 0xFEFF},
     {Fixed(0xC4, 0x02), Fixed(0xC3, 0x02), Packet::Function(0xC3, 0, {}),
      Packet::Function(0xC4, 0, {}), Fixed(0xC3, 17), Fixed(0xC4, 17), Fixed(0xC3, 18),
      Fixed(0xC4, 0x7F)}},
    {"a run goes out before each function", {0x0041, 0x0042, 0xFE04, 0x0043, 0xFC3B, 0x0044},
     {Packet::Text("AB"), Fixed(0xC3, 0x02), Packet::Text("C"), Packet::Function(0xC1, 0, {}),
      Packet::Text("D")}},
};

class ImportCases : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportCases, ProducesPackets) {
    const ImportCase& c = GetParam();
    TestHost th;
    th.SetInput(Words(c.words));
    const RunStatus status = th.Import(Scrivatext(), kScrivaTextFormat);
    EXPECT_EQ(status.init, 0);
    // A successful Process ends with the end-of-input status, not with 0, even for the empty file.
    EXPECT_EQ(status.process, kStatusEndOfInput);
    EXPECT_EQ(status.close, 0);
    // Both sides are compared as text, so a failure shows the packets in readable form.
    EXPECT_EQ(DumpStream(th.packets()), DumpStream(c.expected));
    EXPECT_EQ(th.host.LiveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scriva, ImportCases, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "in-run words" becomes "in_run_words".
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Character words 0x0020, 0x0021, ... wrapping inside set 0's printable range.
std::vector<uint16_t> Characters(size_t n, size_t from = 0) {
    std::vector<uint16_t> words;
    // The value depends on the absolute position i, so a slice taken with from matches the same
    // stretch of a longer list. Characters(1, 2048) is the single word 0x55, since 2048 % 95 = 53
    // and 0x20 + 53 = 0x55.
    for (size_t i = from; i < from + n; ++i) words.push_back(static_cast<uint16_t>(0x20 + i % 95));
    return words;
}

TEST(ScrivaImport, RunsHoldAtMost2048Values) {
    // The sizes lie on both sides of one and two full runs. 2049 must give packets of 2048 and 1
    // values, and 4096 exactly two packets with no empty third.
    for (size_t n : {2047u, 2048u, 2049u, 4096u, 4097u}) {
        SCOPED_TRACE(n);
        TestHost th;
        th.SetInput(Words(Characters(n)));
        EXPECT_EQ(th.Import(Scrivatext(), kScrivaTextFormat).process, kStatusEndOfInput);
        std::vector<Packet> expected;
        for (size_t from = 0; from < n; from += 2048) {
            expected.push_back(Packet::Text(Characters(std::min<size_t>(2048, n - from), from)));
        }
        EXPECT_EQ(DumpStream(th.packets()), DumpStream(expected));
    }
}

// What the driver clears after each kind of send: the packet that follows a space function
// shows it, since a single-byte function writes no data byte itself.
TEST(ScrivaImport, ClearsAfterEachSendWhatThatPacketUsed) {
    // The cleared field is the number of leading zero bytes expected in the second packet. The
    // sink has filled the buffer with 0xAA by then, so 5 means that bytes 0 to 4 were cleared and
    // byte 5 was left alone.
    struct Case { const char* name; uint16_t word; size_t cleared; };
    const Case cases[] = {
        {"text run", 0x0041, 4096}, {"tab", 0xFC45, 5}, {"indent", 0xFC3D, 5},
        {"attribute", 0xFE05, 1},   {"single-byte function", 0xFB07, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost th;
        SoilingSink sink;
        // This takes the place of the recorder set by TestHost, so the packets land in
        // sink.packets and th.packets() stays empty.
        th.host.SetSink(&sink);
        th.SetInput(Words({c.word, 0xFB02}));
        EXPECT_EQ(th.Import(Scrivatext(), kScrivaTextFormat).process, kStatusEndOfInput);
        ASSERT_EQ(sink.packets.size(), 2u);
        EXPECT_EQ(sink.packets[1].code, 0xA0);
        EXPECT_EQ(SoilingSink::ClearedBytes(sink.packets[1]), c.cleared);
    }
}

// The driver resets count after every send, the inner send of a full run included, and never
// writes the subcode: every packet after the first carries the subcode the host left.
TEST(ScrivaImport, ResetsCountAndLeavesSubcodeToTheHost) {
    TestHost th;
    SoilingSink sink;
    th.host.SetSink(&sink);
    // Four packets follow from these words: a full run of 2048, the one value left over, the
    // attribute function, and the last character as a run.
    std::vector<uint16_t> words = Characters(2049);
    words.push_back(0xFE04);
    words.push_back(0x0041);
    th.SetInput(Words(words));
    EXPECT_EQ(th.Import(Scrivatext(), kScrivaTextFormat).process, kStatusEndOfInput);
    ASSERT_EQ(sink.packets.size(), 4u);
    EXPECT_EQ(sink.packets[0].count, 2048);
    EXPECT_EQ(sink.packets[1].code, 0x00);
    // The sink left 0x1234 in count, so 1 shows that the driver reset it before storing the value
    // that overflowed the full run.
    EXPECT_EQ(sink.packets[1].count, 1);
    EXPECT_EQ(sink.packets[1].Values(), Characters(1, 2048));
    EXPECT_EQ(sink.packets[2].code, 0xC3);
    EXPECT_EQ(sink.packets[2].count, 0);
    EXPECT_EQ(sink.packets[3].count, 1);
    // Packet 0 was captured before the sink had soiled anything, so the check starts at packet 1.
    for (size_t i = 1; i < sink.packets.size(); ++i) {
        EXPECT_EQ(sink.packets[i].subcode, SoilingSink::kSubcode) << "packet " << i;
    }
}

// A host that calls the entry points itself: Process starts the run at count 0 whatever the
// host left there, and init sets the presets of the zero-filled block.
TEST(ScrivaImport, ProcessStartsAtCountZeroAndInitSetsPresets) {
    TestHost th;
    th.host.SetSink(&th.recorder);
    th.SetInput(Words({0x0041}));
    CvtContext* ctx = th.host.context();
    ASSERT_EQ(Scrivatext().InitFr(ctx), 0);
    ScrivaImportState state;
    // Working on a copy lets the test wipe fields below without changing the block that Process is
    // about to use.
    std::memcpy(&state, ctx->fromState, sizeof state);
    const uint16_t presets[] = {0x002E, 0x002C, 1200, 1200, 1200, 1200};
    EXPECT_EQ(std::memcmp(state.presets, presets, sizeof presets), 0);
    EXPECT_EQ(state.preset48, 1);
    // Every other byte stays as the zero-filled block had it.
    std::memset(state.presets, 0, sizeof state.presets);
    // With the presets already checked and now wiped from the copy, one comparison with a zero
    // block covers all the rest.
    state.preset48 = 0;
    const ScrivaImportState zero{};
    EXPECT_EQ(std::memcmp(&state, &zero, sizeof state), 0);
    // Set after InitFr and before Process. If Process kept this 7, the single character would
    // leave the packet with a count of 8 instead of 1.
    th.host.packet().count = 7;
    th.host.packet().subcode = 0x5A;
    EXPECT_EQ(th.host.fromDir().Process(ctx), kStatusEndOfInput);
    EXPECT_EQ(th.host.fromDir().Close(ctx), 0);
    ASSERT_EQ(th.packets().size(), 1u);
    EXPECT_EQ(th.packets()[0].count, 1);
    EXPECT_EQ(th.packets()[0].subcode, 0x5A);
    EXPECT_EQ(th.host.LiveBlocks(), 0u);
}

// Runs one import by hand so that a test can look at the packet and the state block after
// Process and before Close.
struct HandRun {
    // The order is construct, set any FailCall on th.host, then Process, the checks, and Close.
    TestHost th;
    uint16_t process = 0;

    explicit HandRun(const std::vector<uint16_t>& words) {
        th.host.SetSink(&th.recorder);
        th.SetInput(Words(words));
    }
    void Process() {
        CvtContext* ctx = th.host.context();
        // A failed ASSERT leaves only this method, not the calling test. The process field then
        // stays 0, so a test expecting kInjected still fails.
        ASSERT_EQ(Scrivatext().InitFr(ctx), 0);
        process = th.host.fromDir().Process(ctx);
    }
    uint8_t Flags() {
        // Valid only between a successful InitFr and Close, because Close releases the block.
        return static_cast<const ScrivaImportState*>(th.host.context()->fromState)->importFlags;
    }
    uint16_t Close() { return th.host.fromDir().Close(th.host.context()); }
};

TEST(ScrivaImport, FailedSendInsideAddValueKeepsTheNewValueAsAPendingRun) {
    // 2048 values fill the run exactly, so adding 0x005A forces the full run out, and that is the
    // send that fails.
    std::vector<uint16_t> words(2048, 0x0041);
    words.push_back(0x005A);
    words.push_back(0x0042);
    HandRun run(words);
    run.th.host.FailCall(Service::PutPacket, 1, kInjected);
    run.Process();
    EXPECT_EQ(run.process, kInjected);
    // The 2049th read delivered 0x005A. The failure stops Process there, and 0x0042 is never read.
    EXPECT_EQ(run.th.host.Calls(Service::ReadWord), 2049u);
    EXPECT_EQ(run.th.host.packet().code, 0x00);
    EXPECT_EQ(run.th.host.packet().count, 1);
    uint16_t first;
    std::memcpy(&first, run.th.host.data(), sizeof first);
    // The new value sits in the first slot although the send ahead of it failed.
    EXPECT_EQ(first, 0x005A);
    EXPECT_EQ(run.Flags() & kScrivaRunPending, kScrivaRunPending);
    EXPECT_EQ(run.Close(), 0);
    // Close frees the block without trying to send the pending run.
    EXPECT_EQ(run.th.host.Calls(Service::PutPacket), 1u);
    EXPECT_TRUE(run.th.packets().empty());
    EXPECT_EQ(run.th.host.LiveBlocks(), 0u);
}

TEST(ScrivaImport, FailedRunAheadOfAFunctionStopsBeforeTheFunction) {
    HandRun run({0x0041, 0xFB02, 0x0042});
    run.th.host.FailCall(Service::PutPacket, 1, kInjected);
    run.Process();
    EXPECT_EQ(run.process, kInjected);
    // The second read brings the function word, whose run must go out first. That send fails, so
    // neither the function nor 0x0042 is reached.
    EXPECT_EQ(run.th.host.Calls(Service::ReadWord), 2u);
    EXPECT_EQ(run.th.host.Calls(Service::PutPacket), 1u);
    EXPECT_EQ(run.Flags(), 0x00);  // the run is no longer pending, no function prepared
    EXPECT_EQ(run.Close(), 0);
    EXPECT_EQ(run.th.host.Calls(Service::PutPacket), 1u);
}

TEST(ScrivaImport, FailedFunctionSendLeavesItPending) {
    HandRun run({0x0041, 0xFC45, 0x0042});
    // The first send is the run "A" and succeeds. The second is the tab function.
    run.th.host.FailCall(Service::PutPacket, 2, kInjected);
    run.Process();
    EXPECT_EQ(run.process, kInjected);
    EXPECT_EQ(run.th.host.Calls(Service::ReadWord), 2u);
    // The whole flag byte is compared, so this also shows that the run sent before the function is
    // no longer pending.
    EXPECT_EQ(run.Flags(), kScrivaFunctionPending);
    EXPECT_EQ(run.th.host.packet().count, 0);
    EXPECT_EQ(DumpStream(run.th.packets()), DumpStream({Packet::Text("A")}));
    EXPECT_EQ(run.Close(), 0);
    EXPECT_EQ(run.th.host.Calls(Service::PutPacket), 2u);
}

TEST(ScrivaImport, EndOfInputSendsTheRunAndDropsThatSendsStatus) {
    TestHost th;
    th.SetInput(Words({0x0041, 0x0042}));
    // The only send is the one made at the end of input, and its failure must not replace the
    // end-of-input status.
    th.host.FailCall(Service::PutPacket, 1, kInjected);
    const RunStatus status = th.Import(Scrivatext(), kScrivaTextFormat);
    EXPECT_EQ(status.process, kStatusEndOfInput);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(th.host.Calls(Service::PutPacket), 1u);
    EXPECT_EQ(th.host.LiveBlocks(), 0u);
}

TEST(ScrivaImport, ReadErrorSendsThePendingRunAndIsReturned) {
    TestHost th;
    th.SetInput(Words({0x0041, 0x0042, 0x0043}));
    // The first two reads leave "AB" pending. The third fails, and the run still goes out before
    // the error is returned.
    th.host.FailCall(Service::ReadWord, 3, kInjected);
    EXPECT_EQ(th.Import(Scrivatext(), kScrivaTextFormat).process, kInjected);
    EXPECT_EQ(DumpStream(th.packets()), DumpStream({Packet::Text("AB")}));
}

// Every ReadWord and PutPacket call of a conversion that uses every path fails in turn: the
// status comes back unchanged (but for the last run's send at the end of input, whose failure
// is dropped), Close answers 0 and the block is released exactly once.
TEST(ScrivaImport, FailureSweep) {
    std::vector<uint16_t> words = Characters(2050);
    for (uint16_t w : {0xF90A, 0xFB02, 0x0041, 0xFC45, 0xFE05, 0xF90C, 0x0042, 0xFB07, 0xFC3D,
                       0x0043}) {
        words.push_back(w);
    }
    uint32_t cleanPuts = 0;
    {
        TestHost th;
        th.SetInput(Words(words));
        ASSERT_EQ(th.Import(Scrivatext(), kScrivaTextFormat).process, kStatusEndOfInput);
        cleanPuts = th.host.Calls(Service::PutPacket);
        // The sends are the full 2048 run; the rest with its hard return; 0xFB02; 0x0041; the tab;
        // the attribute; the run of 0xF90C and 0x0042; 0xFB07; the indent; and 0x0043 at the end
        // of input. A change to the word list changes this number.
        ASSERT_EQ(cleanPuts, 10u);
    }
    for (Service service : {Service::ReadWord, Service::PutPacket, Service::AllocBlock}) {
        for (uint32_t nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(ServiceName(service)) + " #" + std::to_string(nth));
            TestHost th;
            th.SetInput(Words(words));
            th.host.FailCall(service, nth, kInjected);
            const RunStatus status = th.Import(Scrivatext(), kScrivaTextFormat);
            // This is the loop's normal way out: once nth exceeds the calls a run makes, the
            // injected fault is never met.
            if (th.host.Calls(service) < nth) break;  // no fault was injected: all reached
            if (service == Service::AllocBlock) {
                // The state block is allocated during init, so this failure shows there and not in
                // process.
                EXPECT_EQ(status.init, kInjected);
            } else {
                // The tenth send is the run flushed at the end of input, the one send whose
                // failure is dropped.
                const bool lastSend = service == Service::PutPacket && nth == cleanPuts;
                EXPECT_EQ(status.process, lastSend ? kStatusEndOfInput : kInjected);
                EXPECT_EQ(status.close, 0);
            }
            EXPECT_EQ(th.host.LiveBlocks(), 0u);
            EXPECT_TRUE(th.host.allocationErrors().empty());
        }
    }
}

}  // namespace
}  // namespace cvt::testing
