// Hosts are self-contained: each service call is counted on, and a fault armed for it fires in,
// the Host that owns the records it is given, also while other Hosts convert on other threads.
#include <gtest/gtest.h>

#include <thread>

#include "common/stream_codes.h"
#include "host/conversion.h"
#include "host/statuses.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

using testing::Plaincnv;
using testing::ReadFixture;
using testing::Scrivatext;
using testing::TestHost;

// A chained conversion on a fresh Host: the output, or the failing status as text.
std::string Chain(const DriverModule& module, uint16_t format, const std::string& input) {
    Host host;
    host.SetInput(MemoryInput(input));
    auto out = std::make_unique<MemoryOutput>();
    MemoryOutput* output = out.get();
    host.SetOutput(std::move(out));
    const ChainStatus s = RunChain(module, format, module, format, host);
    if (!IsNormalEnd(s.import.process) || s.exportSide.process != 0 || s.import.close != 0 ||
        s.exportSide.close != 0 || host.LiveBlocks() != 0 || output->status() != 0)
        return "failed";
    return output->bytes();
}

// A Scriva file made from a licence text by the plain-text import and the Scriva export.
std::string ScrivaFile(const std::string& text) {
    Host host;
    host.SetInput(MemoryInput(text));
    auto out = std::make_unique<MemoryOutput>();
    MemoryOutput* output = out.get();
    host.SetOutput(std::move(out));
    RunChain(Plaincnv(), 160, Scrivatext(), 681, host);
    return output->bytes();
}

TEST(HostIsolation, TwoThreadsConvertingAtOnceGetTheirOwnResults) {
    const std::string text = ReadFixture("scriva/apache-2.0.txt");
    const std::string words = ScrivaFile(ReadFixture("scriva/artistic.txt"));
    const std::string textAlone = Chain(Plaincnv(), 160, text);
    const std::string wordsAlone = Chain(Scrivatext(), 681, words);
    ASSERT_NE(textAlone, "failed");
    ASSERT_NE(wordsAlone, "failed");
    constexpr int kRuns = 150;
    int textDiffers = 0, wordsDiffer = 0;
    std::thread plain([&] {
        for (int i = 0; i < kRuns; ++i) textDiffers += Chain(Plaincnv(), 160, text) != textAlone;
    });
    std::thread scriva([&] {
        for (int i = 0; i < kRuns; ++i) wordsDiffer += Chain(Scrivatext(), 681, words) != wordsAlone;
    });
    plain.join();
    scriva.join();
    EXPECT_EQ(textDiffers, 0);
    EXPECT_EQ(wordsDiffer, 0);
}

Packet MonthName() {
    return Packet::Function(stream::kCodeD8, stream::kDateSub, {0x08, 0xF1});  // the month's whole name
}

TEST(HostIsolation, AServiceIsCountedAndFailedOnTheHostThatOwnsItsRecords) {
    TestHost first, second;  // the second is the one created last
    first.host.SetDate(1996, 5, 1, 1, 0, 0);
    ASSERT_EQ(first.Export(Plaincnv(), 165, {MonthName()}).process, 0);
    EXPECT_EQ(first.Output(), "May");
    EXPECT_EQ(first.host.Calls(Service::WideStrLen), 1u);
    EXPECT_EQ(second.host.Calls(Service::WideStrLen), 0u);

    first.SetInput("one\r\ntwo\r\n");
    second.SetInput("one\r\ntwo\r\n");
    ASSERT_TRUE(first.host.FailCall(Service::PutPacket, 1, 0x7123));
    EXPECT_EQ(second.Import(Plaincnv(), 160).process, kStatusEndOfInput);
    EXPECT_EQ(first.Import(Plaincnv(), 160).process, 0x7123);
    EXPECT_GT(first.host.Calls(Service::ClearMemory), 0u);
    EXPECT_EQ(second.host.Calls(Service::PutPacket), second.host.Calls(Service::ClearMemory));
}

TEST(HostIsolation, OnlyServicesWithAFailureStatusCanBeArmed) {
    Host host;
    EXPECT_FALSE(host.FailCall(Service::WideStrLen, 1, 0x7001));
    EXPECT_FALSE(host.FailCall(Service::ReadByte, 0, 0x7001));
    EXPECT_TRUE(host.FailCall(Service::MapCharIn, 1, 0x7001));
}

// One failed write fails the conversion in the host's account, also where the driver does not
// report it (the final flush of a plain-text close, which drops the rest of its buffer).
TEST(HostIsolation, AnInjectedWriteFailureCountsAsAFailedWrite) {
    TestHost t;
    t.host.FailCall(Service::WriteByte, 3, 0x7001);
    const RunStatus status = t.Export(Plaincnv(), 165, {Packet::Text("abcdef")});
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(t.host.output()->status(), 0x7001);
    EXPECT_EQ(t.Output(), "ab");
}

}  // namespace
}  // namespace cvt
