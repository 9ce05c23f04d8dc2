// Every call of every host service that can fail, failed in turn (CVTHOST_FAIL_CALL), over a
// table of conversions: on the one Host of a run, and for a chain of two drivers
// on the import's Host alone and on the export's Host alone (two threads). Whatever fails, the
// exit status is non-zero exactly when an output is not the whole conversion: an output that
// is written is complete, one that is not leaves the existing file as it was, and no temporary
// file is left behind. A fault at a call the conversion never makes is told, and ends the
// sweep of that service.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/host.h"
#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

struct SweepCase {
    const char* name;
    const char* fixture;            // under tests/fixtures; "" for the Scriva file made from the letter
    std::vector<std::string> args;  // the conversion's options
    bool chain;                     // a driver on both sides: the sides are swept apart as well
    std::vector<Service> leftOut = {};  // services whose failure a driver is known to lose
};

const SweepCase kCases[] = {
    {"TextToText", "cli/letter.txt", {"-f", "text", "-t", "text"}, true},
    {"TextToScriva", "cli/letter.txt", {"-f", "text", "-t", "scriva-text"}, true},
    {"ScrivaToText", "", {"-f", "scriva-text", "-t", "text-unformatted"}, true},
    {"CsvToCsv", "cli/data.csv", {"-f", "delimited", "-t", "delimited"}, true},
    {"CsvToMergedText", "cli/data.csv", {"-f", "delimited", "-t", "text", "--merge", "tab-line"}, true},
    // The page named, so that every platform sweeps the same single-byte road (where 1254 has
    // no free code, the ő is replaced rather than a double-byte page chosen).
    {"Utf8ToUtf16", "", {"-f", "text", "--document-page", "1254", "-t", "text", "--to-code-page", "UTF-16LE", "--bom"},
     true},
    // The plain import reads a double-byte code's trail byte ahead and loses that read's
    // failure (it writes U+FFFD and goes on): left out until the import keeps the status.
    {"Page932ToUtf8", "", {"-f", "text", "--code-page", "932", "-t", "text-unformatted", "--to-code-page", "UTF-8"},
     true, {Service::ReadByte}},
    {"TextToDocument", "cli/letter.txt", {"-f", "text-soft-returns", "-t", "scriva-document"}, true},
    {"TextToStream", "cli/letter.txt", {"-f", "text", "-t", "stream"}, false},
    {"StreamToText", "cli/letter.stream", {"-f", "stream", "-t", "text"}, false},
    {"StreamToScriva", "cli/letter.stream", {"-f", "stream", "-t", "scriva-text"}, false},
};

// The inputs that are no fixture as they stand.
std::string InputOf(const SweepCase& c) {
    if (std::string(c.name) == "Utf8ToUtf16") return "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x93 \xC5\x91\r\nna\xC3\xAFve\r\n";
    if (std::string(c.name) == "Page932ToUtf8") return "\x82\xA0\x8A\xBF x\r\n\x93\xFA\x96\x7B\r\n";
    if (std::string(c.name) == "ScrivaToText") {
        const CliResult r = RunCvthost({"convert", "-", "-f", "text", "-t", "scriva-text", "-q"},
                                       ReadFile(std::string(CVT_FIXTURE_DIR) + "/cli/letter.txt"));
        if (r.exit != 0) throw std::runtime_error("cannot make the Scriva input: " + r.err);
        return r.out;
    }
    return ReadFile(std::string(CVT_FIXTURE_DIR) + "/" + c.fixture);
}

// A status a real service of that kind fails with.
const char* StatusFor(Service service) {
    switch (service) {
    case Service::ReadByte:
    case Service::ReadWord:
    case Service::UnreadByte: return "0x8002";
    case Service::WriteByte:
    case Service::WriteWord: return "0x8003";
    case Service::AllocBlock:
    case Service::AllocState: return "0x8004";
    default: return "0x8006";
    }
}

constexpr const char* kOld = "precious";

// Fails each call of the service on the side in turn, through run (which runs and checks the
// conversions, and returns the result), until every one of the conversions tells that the
// call never came. Returns the number of runs.
template <typename Run>
int SweepService(const std::string& side, Service service, size_t conversions, Run run) {
    for (uint32_t nth = 1;; ++nth) {
        const std::string fault =
            "CVTHOST_FAIL_CALL=" + side + ServiceName(service) + ":" + std::to_string(nth) + ":" + StatusFor(service);
        SCOPED_TRACE(fault);
        const CliResult r = run(fault);
        size_t untouched = 0;
        for (size_t at = r.err.find("never came"); at != std::string::npos; at = r.err.find("never came", at + 1))
            ++untouched;
        if (untouched == conversions) {
            EXPECT_EQ(r.exit, 0) << r.err;
            return static_cast<int>(nth);
        }
        if (::testing::Test::HasFailure() || nth == 100000) return static_cast<int>(nth);
    }
}

// The sides a fault is armed on: the run's one Host, and for a chain each side's Host alone.
std::vector<std::string> Sides(bool chain) {
    if (!chain) return {""};
    return {"", "import:", "export:"};
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, ExitIsNonZeroExactlyWhenTheOutputIsNotComplete) {
    const SweepCase& c = GetParam();
    ScratchDir dir;
    const std::string input = dir / "in", output = dir / "out";
    WriteFile(input, InputOf(c));
    std::vector<std::string> args = {"convert", input};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", output, "-q"});
    // Two threads for the sides apart, wherever the machine has cores for them.
    std::vector<std::string> twoThreads = args;
    twoThreads.insert(twoThreads.end(), {"--threads", "2"});
    const CliResult reference = RunCvthost(args);
    ASSERT_EQ(reference.exit, 0) << reference.err;
    const std::string complete = ReadFile(output);
    int runs = 0;
    for (const std::string& side : Sides(c.chain)) {
        for (size_t s = 0; s < kServiceCount; ++s) {
            const Service service = static_cast<Service>(s);
            if (!Host::CanFail(service)) continue;
            if (std::find(c.leftOut.begin(), c.leftOut.end(), service) != c.leftOut.end()) continue;
            runs += SweepService(side, service, 1, [&](const std::string& fault) {
                WriteFile(output, kOld);
                const CliResult r = RunCvthost(side.empty() ? args : twoThreads, "", {fault});
                if (r.exit == 0) {
                    EXPECT_EQ(ReadFile(output), complete) << r.err;
                } else {
                    EXPECT_EQ(r.exit, 1) << r.err;
                    EXPECT_EQ(ReadFile(output), kOld) << r.err;
                    EXPECT_NE(r.err.find("out: not written"), std::string::npos) << r.err;
                }
                std::vector<std::string> entries = dir.Entries();
                std::sort(entries.begin(), entries.end());
                EXPECT_EQ(entries, (std::vector<std::string>{"in", "out"}));
                return r;
            });
        }
    }
    RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Conversions, FaultSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

}  // namespace
}  // namespace cvt::testing
