// The two-thread chain gives the bytes of the one-thread chain, with one library on both sides
// (a second instance of it) or two, and stops the import when the export fails.
#include <gtest/gtest.h>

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
                 const std::string& input) {
    Host host;
    host.SetInput(MemoryInput(input));
    MemoryOutput* out = GiveOutput(host);
    Result r{RunChain(from, fromFormat, to, toFormat, host), {}};
    r.bytes = out->bytes();
    return r;
}

Result TwoThreads(const DriverModule& from, uint16_t fromFormat, const DriverModule& to, uint16_t toFormat,
                  const std::string& input, Host* exportHost = nullptr) {
    Host importHost, ownExportHost;
    Host& exporting = exportHost != nullptr ? *exportHost : ownExportHost;
    importHost.SetInput(MemoryInput(input));
    MemoryOutput* out = GiveOutput(exporting);
    Result r{RunChainOnTwoThreads(from, fromFormat, to, toFormat, importHost, exporting), {}};
    r.bytes = out->bytes();
    EXPECT_EQ(importHost.LiveBlocks(), 0u);
    EXPECT_EQ(exporting.LiveBlocks(), 0u);
    return r;
}

// A Scriva file made from a text by the one-thread chain.
std::string Scriva(const std::string& text) { return OneThread(Plaincnv(), 160, Scrivatext(), 681, text).bytes; }

TEST(TwoThreadChain, GivesTheBytesOfTheOneThreadChain) {
    const std::string licence = ReadFixture("scriva/apache-2.0.txt");
    const std::string csv = ReadFixture("import/ieee-mam.csv");
    struct Case {
        const char* name;
        const DriverModule& from;
        uint16_t fromFormat;
        const DriverModule& to;
        uint16_t toFormat;
        std::string input;
    };
    const Case cases[] = {
        {"text to text", Plaincnv(), 160, SecondPlaincnv(), 160, licence},
        {"text to unformatted text", Plaincnv(), 160, SecondPlaincnv(), 165, licence},
        {"delimited to delimited", Plaincnv(), 163, SecondPlaincnv(), 163, csv},
        {"text to Scriva", Plaincnv(), 160, Scrivatext(), 681, licence},
        {"Scriva to text", Scrivatext(), 681, Plaincnv(), 160, Scriva(licence)},
        {"soft returns to Scriva", Plaincnv(), 166, Scrivatext(), 681, licence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result one = OneThread(c.from, c.fromFormat, c.to, c.toFormat, c.input);
        const Result two = TwoThreads(c.from, c.fromFormat, c.to, c.toFormat, c.input);
        ASSERT_FALSE(one.bytes.empty());
        EXPECT_EQ(Escaped(two.bytes), Escaped(one.bytes));
        EXPECT_EQ(two.status.import.process, one.status.import.process);
        EXPECT_EQ(two.status.exportSide.process, 0);
        EXPECT_EQ(two.status.import.close, 0);
        EXPECT_EQ(two.status.exportSide.close, 0);
    }
}

// Many more packets than the ring holds, and text runs that fill the buffer.
TEST(TwoThreadChain, KeepsOrderOverManyPacketsAndFullRuns) {
    std::string input;
    for (int i = 0; i < 3000; ++i) input += "line " + std::to_string(i) + (i % 7 == 0 ? "\f" : "\r\n");
    input += std::string(9000, 'x');
    const Result one = OneThread(Plaincnv(), 160, Scrivatext(), 681, input);
    const Result two = TwoThreads(Plaincnv(), 160, Scrivatext(), 681, input);
    EXPECT_TRUE(one.bytes == two.bytes);
}

// A failed write stops the export's Process calls; the import stops at its next packet with
// that status, and both sides still close.
TEST(TwoThreadChain, AnExportFailureStopsTheImportWithItsStatus) {
    // Far more packets than the ring holds, so that the import is still sending when the
    // export fails.
    std::string input;
    for (int i = 0; i < 200000; ++i) input += "a line of the letter\r\n";
    Host exportHost;
    ASSERT_TRUE(exportHost.FailCall(Service::WriteWord, 5, 0x7A7A, true));
    const Result two = TwoThreads(Plaincnv(), 166, Scrivatext(), 681, input, &exportHost);
    EXPECT_EQ(two.status.exportSide.process, 0x7A7A);
    EXPECT_EQ(two.status.import.process, 0x7A7A);
    EXPECT_EQ(two.status.exportSide.close, 0);
    EXPECT_EQ(exportHost.Calls(Service::WriteWord), 5u);
}

// cvthost with one thread and with two gives the same bytes, on real files of every pairing.
TEST(TwoThreadChain, CvthostWritesTheSameBytesWithOneThreadOrTwo) {
    const std::string dir = ::testing::TempDir();
    const std::string text = dir + "/licence.txt", csv = dir + "/mam.csv", wst = dir + "/licence.wst";
    const auto write = [](const std::string& path, const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write(text, ReadFixture("scriva/artistic.txt"));
    write(csv, ReadFixture("import/ieee-mam.csv"));
    write(wst, Scriva(ReadFixture("scriva/artistic.txt")));
    const std::vector<std::vector<std::string>> runs = {
        {text, "-f", "text", "-t", "text"},          {text, "-f", "text", "-t", "scriva-text"},
        {wst, "-f", "scriva-text", "-t", "text"},    {csv, "-f", "csv", "-t", "csv"},
        {csv, "-f", "csv", "-t", "text-unformatted"}, {text, "-f", "text", "-t", "text-unformatted", "--code-page", "932"},
    };
    for (const auto& args : runs) {
        std::vector<std::string> one = {"convert"}, two;
        one.insert(one.end(), args.begin(), args.end());
        one.insert(one.end(), {"-o", "-", "--quiet"});
        two = one;
        one.insert(one.end(), {"--threads", "1"});
        two.insert(two.end(), {"--threads", "2"});
        const testing::CliResult a = testing::RunCvthost(one), b = testing::RunCvthost(two);
        SCOPED_TRACE(args[0] + " " + args[2] + " -> " + args[4]);
        EXPECT_EQ(a.exit, 0) << a.err;
        EXPECT_EQ(b.exit, 0) << b.err;
        EXPECT_FALSE(a.out.empty());
        EXPECT_TRUE(a.out == b.out);
        EXPECT_EQ(a.err, b.err);
    }
}

}  // namespace
}  // namespace cvt
