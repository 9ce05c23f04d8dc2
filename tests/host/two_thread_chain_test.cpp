// The two-thread chain gives the bytes and statuses of the one-thread chain, with one library on
// both sides (a second instance of it) or two, whatever the blocks' size, and stops the import
// when the export fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "host/conversion.h"
#include "host/platform.h"
#include "host/statuses.h"
#include "tests/cli/cvthost_runner.h"
#include "host/threaded_chain.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

using testing::Escaped;
using testing::Plaincnv;
using testing::ReadFixture;
using testing::Scrivatext;

const DriverModule& Second(const char* name) {
    std::string error;
    auto module = DriverModule::LoadSeparate(std::string(CVT_MODULE_DIR) + "/" + name + platform::kModuleSuffix, &error);
    if (!module) throw std::runtime_error(error);
    return *module.release();  // kept for the test program's life, as the first instances are
}

const DriverModule& SecondPlaincnv() {
    static const DriverModule& module = Second("plaincnv");
    return module;
}

const DriverModule& SecondScrivatext() {
    static const DriverModule& module = Second("scrivatext");
    return module;
}

MemoryOutput* GiveOutput(Host& host) {
    auto out = std::make_unique<MemoryOutput>();
    MemoryOutput* output = out.get();
    host.SetOutput(std::move(out));
    return output;
}

struct Result {
    ChainStatus status;
    std::string bytes;
};

Result OneThread(const DriverModule& from, uint16_t fromFormat, const DriverModule& to, uint16_t toFormat,
                 const std::string& input, Host* given = nullptr) {
    Host own;
    Host& host = given != nullptr ? *given : own;
    host.SetInput(MemoryInput(input));
    MemoryOutput* out = GiveOutput(host);
    Result r{RunChain(from, fromFormat, to, toFormat, host), {}};
    r.bytes = out->bytes();
    return r;
}

Result TwoThreads(const DriverModule& from, uint16_t fromFormat, const DriverModule& to, uint16_t toFormat,
                  const std::string& input, Host* exportHost = nullptr, const ChainBlocks& blocks = {}) {
    Host importHost, ownExportHost;
    Host& exporting = exportHost != nullptr ? *exportHost : ownExportHost;
    importHost.SetInput(MemoryInput(input));
    MemoryOutput* out = GiveOutput(exporting);
    Result r{RunChainOnTwoThreads(from, fromFormat, to, toFormat, importHost, exporting, {}, nullptr, blocks), {}};
    r.bytes = out->bytes();
    EXPECT_EQ(importHost.LiveBlocks(), 0u);
    EXPECT_EQ(exporting.LiveBlocks(), 0u);
    return r;
}

void ExpectSameStatus(const ChainStatus& two, const ChainStatus& one) {
    EXPECT_EQ(two.import.init, one.import.init);
    EXPECT_EQ(two.import.process, one.import.process);
    EXPECT_EQ(two.import.close, one.import.close);
    EXPECT_EQ(two.exportSide.init, one.exportSide.init);
    EXPECT_EQ(two.exportSide.process, one.exportSide.process);
    EXPECT_EQ(two.exportSide.close, one.exportSide.close);
}

// A Scriva file made from a text by the one-thread chain.
std::string Scriva(const std::string& text) { return OneThread(Plaincnv(), 160, Scrivatext(), 681, text).bytes; }

// A record's bytes in a block: its header and the data the packet carries.
size_t RecordBytes(const Packet& p) {
    if (p.code == 0) return kChainRecordHeader + 2u * p.count;
    return kChainRecordHeader + (p.code < 0xC0 ? 0 : p.data.size());
}

// Block shapes for an input whose packets the import puts: the smallest; one as long as the
// first records that reach that size, so that a block is filled exactly; an odd size that
// records cross all the time; and the default.
std::vector<ChainBlocks> Shapes(const DriverModule& module, uint16_t format, const std::string& input) {
    testing::TestHost test;
    test.SetInput(input);
    test.Import(module, format);
    size_t exact = 0;
    for (const Packet& p : test.packets()) {
        if (exact >= kChainMinBlock) break;
        exact += RecordBytes(p);
    }
    std::vector<ChainBlocks> shapes = {{kChainMinBlock, 2}, {kChainMinBlock + 777, 3}, {}};
    if (exact >= kChainMinBlock) shapes.push_back({exact, 2});
    return shapes;
}

// Every import (each distinct format) to every export, on real files and on an empty input, in
// every block shape.
TEST(TwoThreadChain, GivesTheBytesOfTheOneThreadChainForEveryPairing) {
    const std::string licence = ReadFixture("scriva/apache-2.0.txt");
    const std::string csv = ReadFixture("import/ieee-mam.csv");
    const std::string scriva = Scriva(licence);
    struct Import {
        const char* name;
        const DriverModule& module;
        uint16_t format;
        const std::string& input;
    };
    const Import imports[] = {
        {"text", Plaincnv(), 160, licence},
        {"soft returns", Plaincnv(), 166, licence},
        {"delimited", Plaincnv(), 163, csv},
        {"Scriva", Scrivatext(), 681, scriva},
    };
    struct Export {
        const char* name;
        const DriverModule& first;
        const DriverModule& second;
        uint16_t format;
    };
    const Export exports[] = {
        {"text", Plaincnv(), SecondPlaincnv(), 160},
        {"unformatted text", Plaincnv(), SecondPlaincnv(), 165},
        {"delimited", Plaincnv(), SecondPlaincnv(), 163},
        {"Scriva document", Plaincnv(), SecondPlaincnv(), 164},
        {"Scriva", Scrivatext(), SecondScrivatext(), 681},
    };
    const std::string empty;
    for (const Import& from : imports) {
        for (const Export& to : exports) {
            const DriverModule& exporting = &to.first == &from.module ? to.second : to.first;
            for (const std::string* input : {&from.input, &empty}) {
                SCOPED_TRACE(std::string(from.name) + " to " + to.name + (input->empty() ? ", empty input" : ""));
                const Result one = OneThread(from.module, from.format, to.first, to.format, *input);
                if (!input->empty()) {
                    ASSERT_FALSE(one.bytes.empty());
                }
                for (const ChainBlocks& shape : Shapes(from.module, from.format, *input)) {
                    SCOPED_TRACE("blocks of " + std::to_string(shape.blockSize));
                    const Result two =
                        TwoThreads(from.module, from.format, exporting, to.format, *input, nullptr, shape);
                    EXPECT_EQ(Escaped(two.bytes), Escaped(one.bytes));
                    ExpectSameStatus(two.status, one.status);
                }
            }
        }
    }
}

// Far more packets than any block holds, nearly all of them a few bytes: a large CSV.
TEST(TwoThreadChain, KeepsOrderOverManyTinyPackets) {
    std::string csv;
    for (int i = 0; i < 60000; ++i) csv += std::to_string(i) + ",a,,\"b,\"\"c\"\"\"\r\n";
    const Result one = OneThread(Plaincnv(), 163, Plaincnv(), 163, csv);
    const Result two = TwoThreads(Plaincnv(), 163, SecondPlaincnv(), 163, csv);
    EXPECT_EQ(one.bytes.size(), two.bytes.size());
    EXPECT_TRUE(one.bytes == two.bytes);
    ExpectSameStatus(two.status, one.status);
}

// A failed write stops the export's Process calls; the import stops at its next packet with
// that status, both sides still close, and the output is what the one-thread chain wrote.
TEST(TwoThreadChain, AnExportFailureStopsTheImportWithItsStatus) {
    // Far more packets than the blocks hold, so that the import is still sending when the
    // export fails.
    std::string input;
    for (int i = 0; i < 200000; ++i) input += "a line of the letter\r\n";
    for (const uint32_t nth : {1u, 5u, 40000u}) {
        SCOPED_TRACE("write " + std::to_string(nth) + " fails");
        Host oneHost, exportHost;
        ASSERT_TRUE(oneHost.FailCall(Service::WriteWord, nth, 0x7A7A, true));
        ASSERT_TRUE(exportHost.FailCall(Service::WriteWord, nth, 0x7A7A, true));
        const Result one = OneThread(Plaincnv(), 166, Scrivatext(), 681, input, &oneHost);
        const Result two = TwoThreads(Plaincnv(), 166, Scrivatext(), 681, input, &exportHost);
        ASSERT_EQ(one.status.exportSide.process, 0x7A7A);
        ExpectSameStatus(two.status, one.status);
        EXPECT_TRUE(two.bytes == one.bytes);
        EXPECT_EQ(exportHost.Calls(Service::WriteWord), nth);
    }
}

// A write that fails once stops the export's Process calls on one thread as on two: the run
// the import still sends from its Close reaches neither, so both write the same bytes.
TEST(TwoThreadChain, AFailureOnceStopsTheExportOnOneThreadAsOnTwo) {
    std::string input;
    for (int i = 0; i < 25; ++i) input += ReadFixture("cli/letter.txt");
    for (const uint32_t nth : {1u, 1039u}) {
        SCOPED_TRACE("write " + std::to_string(nth) + " fails");
        Host oneHost, exportHost;
        ASSERT_TRUE(oneHost.FailCall(Service::WriteByte, nth, kStatusWriteError));
        ASSERT_TRUE(exportHost.FailCall(Service::WriteByte, nth, kStatusWriteError));
        const Result one = OneThread(Plaincnv(), 160, SecondPlaincnv(), 160, input, &oneHost);
        const Result two = TwoThreads(Plaincnv(), 160, SecondPlaincnv(), 160, input, &exportHost);
        EXPECT_EQ(one.status.exportSide.process, kStatusWriteError);
        EXPECT_EQ(two.status.exportSide.process, kStatusWriteError);
        EXPECT_EQ(one.bytes.size(), nth - 1);
        EXPECT_TRUE(two.bytes == one.bytes);
    }
}

// When the whole input fits in the blocks, the import may end before the export fails: the
// export's status is still the chain's, and nothing is written past the failure.
TEST(TwoThreadChain, AnExportFailureAfterTheImportEndedIsStillReported) {
    const std::string input = ReadFixture("scriva/artistic.txt");
    Host oneHost, exportHost;
    ASSERT_TRUE(oneHost.FailCall(Service::WriteWord, 3, 0x7A7A, true));
    ASSERT_TRUE(exportHost.FailCall(Service::WriteWord, 3, 0x7A7A, true));
    const Result one = OneThread(Plaincnv(), 160, Scrivatext(), 681, input, &oneHost);
    const Result two = TwoThreads(Plaincnv(), 160, Scrivatext(), 681, input, &exportHost);
    EXPECT_EQ(two.status.exportSide.process, 0x7A7A);
    EXPECT_EQ(two.status.import.close, 0);
    EXPECT_EQ(two.status.exportSide.close, one.status.exportSide.close);
    EXPECT_TRUE(two.bytes == one.bytes);
    EXPECT_TRUE(two.status.import.process == 0x7A7A || IsNormalEnd(two.status.import.process));
}

// An export that cannot start: the import closes and no packet is converted.
TEST(TwoThreadChain, AnExportThatCannotStartClosesTheImport) {
    Host exportHost;
    ASSERT_TRUE(exportHost.FailCall(Service::AllocState, 1, kStatusNoMemory));
    const Result two = TwoThreads(Plaincnv(), 160, SecondPlaincnv(), 160, "some text\r\n", &exportHost);
    EXPECT_EQ(two.status.import.init, 0);
    EXPECT_EQ(two.status.exportSide.init, kStatusNoMemory);
    EXPECT_EQ(two.status.import.close, 0);
    EXPECT_EQ(two.bytes, "");
}

// A plan's side fault is armed on that side's Host alone and keeps the chain on two threads:
// the other side's Host keeps the fast services (the run's Host, which is the import's, counts
// no call of the export), and the failure stops the chain where it falls on its side.
TEST(TwoThreadChain, ASideFaultFailsThatSidesHostAloneOnTwoThreads) {
    std::string input;
    for (int i = 0; i < 2000; ++i) input += "a line of the letter\r\n";
    struct Case {
        bool exportSide;
        Service service;
        uint16_t status;
        const char* message;
    } const kCases[] = {
        {true, Service::WriteByte, kStatusWriteError, "the export (text) stopped with status 0x8003"},
        {false, Service::ReadByte, 0x7E01, "the import (text) stopped with status 0x7E01"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(ServiceName(c.service));
        ConversionPlan plan;
        plan.from = {false, 160, &Plaincnv(), "text"};
        plan.to = {false, 160, &Plaincnv(), "text"};
        plan.sideFault = SideFault{c.exportSide, c.service, 500, c.status, false};
        Host host;
        host.SetInput(MemoryInput(input));
        GiveOutput(host);
        const ConversionResult result = RunPlan(plan, host);
        EXPECT_NE(result.failure.find(c.message), std::string::npos) << result.failure;
        EXPECT_EQ(result.sideFaultCalls, 500u);
        EXPECT_EQ(host.services(), c.exportSide ? ServiceTable::Fast : ServiceTable::Instrumented);
        EXPECT_EQ(host.Calls(Service::WriteByte), 0u);
    }
}

// cvthost with --threads 1, by default (two threads where a second core is free) and with
// --threads 2 gives the same output, messages and exit status, on real files of every pairing, transcoded ones
// (UTF-8, with characters the document page lacks) among them; and on UTF-8 of many blocks,
// which a third thread decodes ahead where a third core is free, with losses (malformed
// bytes, characters the page lacks) before and after an end mark that stops the import.
TEST(TwoThreadChain, CvthostWritesTheSameWithOneThreadTwoOrTheDefault) {
    const testing::ScratchDir dir;
    const std::string text = dir / "licence.txt", csv = dir / "mam.csv", wst = dir / "licence.wst";
    const std::string long8 = dir / "long8.txt", marked8 = dir / "marked8.txt";
    std::string utf8;
    for (int i = 0; utf8.size() < 400000; ++i) {
        utf8 += "Caf\xC3\xA9 \xE2\x80\x9Cquot\xE2\x80\x9D line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
        if (i % 500 == 7) utf8 += "\xC4\x81\xC4\x8D\xC5\x91 \xFF \xE2\x82 x\x80\r";
        if (i % 997 == 5) utf8 += "\xF0\x9F\x98\x80\xD0\x96";
    }
    testing::WriteFile(long8, utf8);
    testing::WriteFile(marked8, utf8.substr(0, 150000) + "\x1A" + utf8.substr(150000));
    testing::WriteFile(text, ReadFixture("scriva/artistic.txt"));
    testing::WriteFile(csv, ReadFixture("import/ieee-mam.csv"));
    testing::WriteFile(wst, Scriva(ReadFixture("scriva/artistic.txt")));
    const std::string po = testing::FixturePath("text/fr-bash-excerpt.po");
    const std::string ko = testing::FixturePath("text/bash-ko-excerpt.po");
    const std::string zones = testing::FixturePath("import/tzdata-zone1970.tab");
    const std::string changelog = testing::FixturePath("text/coreutils-changelog-excerpt");
    const std::vector<std::vector<std::string>> runs = {
        {text, "-f", "text", "-t", "text"},
        {text, "-f", "text", "-t", "scriva-text"},
        {wst, "-f", "scriva-text", "-t", "text"},
        {csv, "-f", "csv", "-t", "csv"},
        {csv, "-f", "csv", "-t", "text-unformatted"},
        {text, "-f", "text", "-t", "text-unformatted", "--code-page", "932"},
        {po, "-f", "text", "-t", "scriva-text"},
        {po, "-f", "text", "-t", "text"},
        {ko, "-f", "text", "-t", "text-unformatted"},
        {ko, "-f", "text", "-t", "text", "--to-code-page", "1252"},
        {zones, "-f", "csv", "-t", "csv"},
        {changelog, "-f", "text-soft-returns", "-t", "text"},
        {long8, "-f", "text", "-t", "scriva-text"},
        {long8, "-f", "text", "-t", "text", "--code-page", "UTF-8"},
        {marked8, "-f", "text", "-t", "scriva-text"},
        {marked8, "-f", "text", "-t", "text-unformatted", "--to-code-page", "1252"},
    };
    for (const auto& args : runs) {
        std::vector<std::string> byDefault = {"convert"};
        byDefault.insert(byDefault.end(), args.begin(), args.end());
        byDefault.insert(byDefault.end(), {"-o", "-"});
        std::vector<std::string> one = byDefault, two = byDefault;
        one.insert(one.end(), {"--threads", "1"});
        two.insert(two.end(), {"--threads", "2"});
        SCOPED_TRACE(args[0] + " " + args[2] + " -> " + args[4]);
        const testing::CliResult a = testing::RunCvthost(one);
        EXPECT_EQ(a.exit, 0) << a.err;
        EXPECT_FALSE(a.out.empty());
        for (const auto& other : {byDefault, two}) {
            const testing::CliResult b = testing::RunCvthost(other);
            EXPECT_EQ(b.exit, a.exit) << b.err;
            EXPECT_TRUE(a.out == b.out);
            EXPECT_EQ(b.err, a.err);
        }
    }
}

// Where the input is decoded ahead of the import on a thread of its own, the progress hook is
// told to follow what the import was given, on the import's thread: each position it asks for
// is no smaller than the last and at most the input's size, and it is told to stop once the
// chain is over.
TEST(TwoThreadChain, ProgressFollowsWhatTheImportWasGivenWhileTheInputIsDecodedAhead) {
    if (!CoresFree(3)) GTEST_SKIP() << "no third core free: nothing is decoded ahead";
    std::string text;
    for (int i = 0; text.size() < 600000; ++i) text += "caf\xC3\xA9 \xE2\x80\x94 line " + std::to_string(i) + "\n";
    struct Recorder : ProgressHook {
        std::function<uint64_t()> position;
        std::vector<uint64_t> seen;
        int followed = 0, stopped = 0;
        void Tick() override {
            if (position) seen.push_back(position());
        }
        void FollowPosition(std::function<uint64_t()> p) override {
            ++(p ? followed : stopped);
            position = std::move(p);
        }
    } recorder;
    ConversionPlan plan;
    plan.from = {false, 160, &Plaincnv(), "text"};
    plan.to = {false, 160, &Plaincnv(), "text"};
    plan.threads = 2;
    plan.text.detect = true;
    Host host;
    host.SetInput(MemoryInput(text));
    GiveOutput(host);
    const ConversionResult result = RunPlan(plan, host, &recorder);
    ASSERT_TRUE(result.ok()) << result.failure;
    EXPECT_EQ(recorder.followed, 1);
    EXPECT_EQ(recorder.stopped, 1);
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_TRUE(std::is_sorted(recorder.seen.begin(), recorder.seen.end()));
    EXPECT_LE(recorder.seen.back(), text.size());
    EXPECT_GT(recorder.seen.back(), 0u);
}

// A plan on two threads whose one library cannot be loaded a second time (its file is gone
// since it was loaded) runs on one thread, converts as ever, and says why in its findings.
TEST(TwoThreadChain, APlanWhoseLibraryCannotBeLoadedAgainRunsOnOneThreadAndSaysSo) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::temp_directory_path() /
                          ("cvt-gone-" + std::to_string(platform::MonotonicSeconds()) + platform::kModuleSuffix);
    fs::copy_file(std::string(CVT_MODULE_DIR) + "/plaincnv" + platform::kModuleSuffix, copy);
    std::string error;
    std::unique_ptr<DriverModule> module = DriverModule::Load(copy.string(), &error);
    ASSERT_TRUE(module) << error;
    std::error_code removed;
    if (!fs::remove(copy, removed)) {
        module.reset();  // closed, so that its copy can go
        fs::remove(copy, removed);
        GTEST_SKIP() << "a loaded library cannot be removed here: " << removed.message();
    }

    const auto convert = [&](unsigned threads) {
        ConversionPlan plan;
        plan.from = {false, 160, module.get(), "text (160)"};
        plan.to = {false, 165, module.get(), "unformatted text (165)"};
        plan.threads = threads;
        Host host;
        host.SetInput(MemoryInput("One line.\r\nAnother.\r\n"));
        MemoryOutput* out = GiveOutput(host);
        const ConversionResult result = RunPlan(plan, host);
        EXPECT_TRUE(result.ok()) << result.failure;
        return std::make_pair(out->bytes(), result.findings.secondInstanceError);
    };
    const auto [oneBytes, oneError] = convert(1);
    const auto [twoBytes, twoError] = convert(2);
    EXPECT_EQ(oneError, "");
    EXPECT_NE(twoError, "");
    EXPECT_EQ(Escaped(twoBytes), Escaped(oneBytes));
}

}  // namespace
}  // namespace cvt
