// Damaged fixtures: with fixed seeds, a few hundred variants of a stretch of every fixture (bits
// flipped, bytes changed, inserted and deleted, stretches cut out or doubled, line ends, end
// marks, lead bytes and control words planted). Each variant is imported in every form, with
// every packet checked, and chained from one form, in turn, into every export form. Every run
// must end with the statuses of its forms and release both state blocks (or, where a release
// is made to fail, close with the status its driver gives for that); under the sanitize preset
// it must also pass without a sanitizer report.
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

// Status of a failed release, when a run makes the first FreeState and FreeBlock calls fail.
constexpr uint16_t kReleaseFailure = 0x7A7A;

// One chained run of damaged bytes from an import form into an export form, with every status,
// the release of both blocks and, for the word format, whole words checked. With failRelease,
// the first FreeState and the first FreeBlock call report a failure (the host still releases
// the block): the plain-text Close that meets the failed FreeState returns its status, the
// Scriva Close returns 0 whatever FreeBlock says.
std::string ChainProblems(const ImportForm& from, const ExportForm& to, const std::string& bytes, uint8_t mergeFlags,
                          bool failRelease) {
    Host host;
    host.SetInput(MemoryInput(bytes));
    auto output = std::make_unique<MemoryOutput>();
    MemoryOutput* out = output.get();
    host.SetOutput(std::move(output));
    PrepareImport(host, from);
    host.toDir().codePage = from.codePage;
    host.SetMergeFlags(mergeFlags);
    if (failRelease) {
        host.FailCall(Service::FreeState, 1, kReleaseFailure);
        host.FailCall(Service::FreeBlock, 1, kReleaseFailure);
    }
    const CheckedChain chain = RunCheckedChain(from.scriva, from.format, to.scriva, to.format, host);
    const ChainStatus& status = chain.status;
    // The import closes first, so it meets the failing call of its allocator's pair.
    const bool importFails = failRelease && !from.scriva;
    const bool exportFails = failRelease && !to.scriva && from.scriva;
    std::vector<std::string> problems;
    if (status.import.init != 0 || status.exportSide.init != 0) problems.push_back("init failed");
    if (!EndStatusAllowed(from, bytes, status.import.process)) {
        problems.push_back("import Process status " + Hex(status.import.process));
    }
    if (status.import.close != (importFails ? kReleaseFailure : 0)) {
        problems.push_back("import Close status " + Hex(status.import.close));
    }
    if (status.exportSide.process != 0) problems.push_back("export Process status " + Hex(status.exportSide.process));
    if (status.exportSide.close != (exportFails ? kReleaseFailure : 0)) {
        problems.push_back("export Close status " + Hex(status.exportSide.close));
    }
    if (!chain.stateProblem.empty()) problems.push_back("export state " + chain.stateProblem);
    if (host.LiveBlocks() != 0) problems.push_back(std::to_string(host.LiveBlocks()) + " blocks live");
    for (const std::string& error : host.allocationErrors()) problems.push_back("allocation: " + error);
    if (to.scriva && out->bytes().size() % 2 != 0) problems.push_back("a word file of odd length");
    return Summary(problems);
}

TEST(Corruption, DamagedFixturesInEveryImportFormAndChainedIntoEveryExportForm) {
    const std::vector<ImportForm>& forms = ImportForms();
    uint32_t seed = 0;
    for (const Input& input : FixtureInputs()) {
        Mutator random(++seed);
        for (uint32_t v = 0; v < kVariants; ++v) {
            const std::string bytes = random.Mutate(Stretch(input.bytes, random));
            SCOPED_TRACE(input.name + ", seed " + std::to_string(seed) + ", variant " + std::to_string(v) + ": " +
                         Escaped(bytes.substr(0, 200)) + (bytes.size() > 200 ? "..." : ""));
            for (const ImportForm& form : forms) {
                const ImportRun run = CheckedImport(form, bytes);
                ASSERT_TRUE(run.problems.empty()) << form.name << ": " << Summary(run.problems);
            }
            const ImportForm& from = forms[(v + seed) % forms.size()];
            const uint8_t mergeFlags = static_cast<uint8_t>((v * 4) & 0x1C);
            const bool failRelease = v % 8 == 7;
            for (const ExportForm& to : ExportForms()) {
                const std::string problems = ChainProblems(from, to, bytes, mergeFlags, failRelease);
                ASSERT_EQ(problems, "") << from.name << " into " << to.format << (failRelease ? ", releases failing" : "");
            }
        }
    }
}

}  // namespace
}  // namespace cvt::testing::robustness
