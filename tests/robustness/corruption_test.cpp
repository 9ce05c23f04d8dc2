// Damaged fixtures: with fixed seeds, a few hundred variants of a stretch of every fixture (bits
// flipped, bytes changed, inserted and deleted, stretches cut out or doubled, line ends, end
// marks, lead bytes and control words planted). Each variant is imported in every form, with
// every packet checked (and in the delimited forms compared with the same bytes with a NUL
// behind, see NulBehindProblem), and chained from one form, in turn, into every export form. Every run
// must end with the statuses of its forms and release both state blocks; some runs meet failing
// releases or failing writes and must end with the statuses the drivers give for those. Under
// the sanitize preset every run must also pass without a sanitizer report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/robustness/robustness_inputs.h"

namespace cvt::testing::robustness {
namespace {

// A few hundred variants a file; sanitized builds, some twenty times slower, take a few dozen.
constexpr uint32_t kVariants = kSlowdown > 1 ? 24 : 200;
constexpr size_t kWindow = 1024;

// A stretch of at most kWindow bytes from a seeded place; a short file whole.
std::string Stretch(const std::string& bytes, Mutator& random) {
    if (bytes.size() <= kWindow) return bytes;
    const size_t length = 1 + random.Below(kWindow);
    const size_t at = random.Below(static_cast<uint32_t>(bytes.size() - length + 1));
    return bytes.substr(at, length);
}

// Statuses of a failed release and of a failed write.
constexpr uint16_t kReleaseFailure = 0x7A7A;
constexpr uint16_t kWriteFailure = 0x7B7B;

// What a chained run is made to meet: nothing, failing releases, or failing writes.
enum class Fault { kNone, kRelease, kWrite };

// One chained run of damaged bytes from an import form into an export form, with every status,
// the export state after every packet, the release of both blocks and, for the word format,
// whole words checked.
// - kRelease: the first FreeState and the first FreeBlock call report a failure (the host
//   still releases the block): the plain-text Close that meets the failed FreeState returns
//   its status, the Scriva Close returns 0 whatever FreeBlock says.
// - kWrite: every WriteByte and WriteWord from a chosen call on fails. The export's Process
//   returns that status or 0 (some writes' statuses are dropped); the import sees it only as a
//   PutPacket status, so it ends with it only where the export reported it.
std::string ChainProblems(const ImportForm& from, const ExportForm& to, const std::string& bytes, uint8_t mergeFlags,
                          Fault fault, uint32_t failingWrite) {
    Host host;
    host.SetInput(MemoryInput(bytes));
    auto output = std::make_unique<MemoryOutput>();
    MemoryOutput* out = output.get();
    host.SetOutput(std::move(output));
    PrepareImport(host, from);
    host.toDir().codePage = from.codePage;
    host.SetMergeFlags(mergeFlags);
    if (fault == Fault::kRelease) {
        host.FailCall(Service::FreeState, 1, kReleaseFailure);
        host.FailCall(Service::FreeBlock, 1, kReleaseFailure);
    } else if (fault == Fault::kWrite) {
        host.FailCall(Service::WriteByte, failingWrite, kWriteFailure, true);
        host.FailCall(Service::WriteWord, failingWrite, kWriteFailure, true);
    }
    const CheckedChain chain = RunCheckedChain(from.scriva, from.format, to.scriva, to.format, host);
    const ChainStatus& status = chain.status;
    // The import closes first, so it meets the failing call of its allocator's pair.
    const bool importCloseFails = fault == Fault::kRelease && !from.scriva;
    const bool exportCloseFails = fault == Fault::kRelease && !to.scriva && from.scriva;
    const bool writesFail = fault == Fault::kWrite;
    std::vector<std::string> problems;
    if (status.import.init != 0 || status.exportSide.init != 0) problems.push_back("init failed");
    const uint16_t ip = status.import.process, ep = status.exportSide.process;
    if (!EndStatusAllowed(from, bytes, ip) && !(writesFail && ip == kWriteFailure)) {
        problems.push_back("import Process status " + Hex(ip));
    }
    if (ip == kWriteFailure && ep != kWriteFailure) problems.push_back("the import met a failure the export did not report");
    if (status.import.close != (importCloseFails ? kReleaseFailure : 0)) {
        problems.push_back("import Close status " + Hex(status.import.close));
    }
    if (ep != 0 && !(writesFail && ep == kWriteFailure)) problems.push_back("export Process status " + Hex(ep));
    if (status.exportSide.close != (exportCloseFails ? kReleaseFailure : 0)) {
        problems.push_back("export Close status " + Hex(status.exportSide.close));
    }
    if (!chain.stateProblem.empty()) problems.push_back("export state " + chain.stateProblem);
    if (host.LiveBlocks() != 0) problems.push_back(std::to_string(host.LiveBlocks()) + " blocks live");
    for (const std::string& error : host.allocationErrors()) problems.push_back("allocation: " + error);
    if (to.scriva && !writesFail && out->bytes().size() % 2 != 0) problems.push_back("a word file of odd length");
    return Summary(problems);
}

class Corruption : public ::testing::TestWithParam<size_t> {};

TEST_P(Corruption, DamagedInEveryImportFormAndChainedIntoEveryExportForm) {
    const std::vector<ImportForm>& forms = ImportForms();
    const Input& input = FixtureInputs()[GetParam()];
    const uint32_t seed = static_cast<uint32_t>(GetParam() + 1);
    Mutator random(seed);
    for (uint32_t v = 0; v < kVariants; ++v) {
        const std::string bytes = random.Mutate(Stretch(input.bytes, random));
        SCOPED_TRACE(input.name + ", seed " + std::to_string(seed) + ", variant " + std::to_string(v) + ": " +
                     Escaped(bytes.substr(0, 200)) + (bytes.size() > 200 ? "..." : ""));
        for (const ImportForm& form : forms) {
            const ImportRun run = CheckedImport(form, bytes);
            ASSERT_TRUE(run.problems.empty()) << form.name << ": " << Summary(run.problems);
            if (LongestDelimiter(form) > 0) {
                ASSERT_EQ(NulBehindProblem(form, bytes, run), "") << form.name;
            }
        }
        const ImportForm& from = forms[(v + seed) % forms.size()];
        const uint8_t mergeFlags = static_cast<uint8_t>((v * 4) & 0x1C);
        const Fault fault = v % 8 == 7 ? Fault::kRelease : v % 8 == 3 ? Fault::kWrite : Fault::kNone;
        const uint32_t failingWrite = 1 + random.Below(300);
        for (const ExportForm& to : ExportForms()) {
            const std::string problems = ChainProblems(from, to, bytes, mergeFlags, fault, failingWrite);
            ASSERT_EQ(problems, "") << from.name << " into " << to.format
                                    << (fault == Fault::kRelease ? ", releases failing"
                                        : fault == Fault::kWrite ? ", writes failing from call " + std::to_string(failingWrite)
                                                                 : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Corruption, FixtureIndices(), FixtureTestName);

}  // namespace
}  // namespace cvt::testing::robustness
