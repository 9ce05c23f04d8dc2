// Every fixture cut at every length (for long files: every length up to 512, then a stride, and
// the last 64 lengths), imported in the import forms. Each cut must end with the status of its form,
// close cleanly, release its state and hand over only well-formed packets; and what a cut file
// yields must be what the whole file yields up to the cut, but for the few values that the
// bytes at the cut can change (a lead byte without its trail byte, a delimiter cut part way),
// and in the delimited forms exactly what the cut yields with a NUL byte behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/robustness/robustness_inputs.h"

namespace cvt::testing::robustness {
namespace {

// The cut lengths of a file of size n: 0..512, 16 more spread evenly over the middle, and the
// last 64 lengths. A file of 128 KB and more takes 8 in the middle and its last 16 lengths.
// Sanitized builds take a wider stride through the first 512 and fewer of the others.
constexpr size_t kLargeFile = 128 * 1024;
std::vector<size_t> CutLengths(size_t n) {
    const bool large = n >= kLargeFile;
    std::vector<size_t> lengths;
    const size_t head = std::min<size_t>(n, 512);
    for (size_t k = 0; k <= head; k += (k < 64 ? 1 : kSlowdown)) lengths.push_back(k);
    const size_t last = (large ? 16 : 64) / kSlowdown;
    const size_t tailStart = n > last ? n - last : 0;
    if (tailStart > head) {
        const size_t stride = std::max<size_t>(1, (tailStart - head) / ((large ? 8 : 16) / kSlowdown));
        for (size_t k = head + stride; k < tailStart; k += stride) lengths.push_back(k);
    }
    for (size_t k = std::max(tailStart, head + 1); k <= n; ++k) lengths.push_back(k);
    return lengths;
}

// The number of items at the end of a cut input that may differ from the whole file's: each
// byte of a delimiter cut part way becomes text (a CR one value, a field end two packets), and
// a lead byte at the end is paired with a trail byte that was never read.
size_t AllowedTail(const ImportForm& form) {
    const size_t delimiter = LongestDelimiter(form);
    size_t tail = delimiter > 0 ? 2 * (delimiter - 1) : 0;
    if (!form.scriva && IsDoubleBytePage(form.codePage)) tail += 1;
    return tail;
}

// The forms that read every cut: plain text, delimited text and the Scriva words.
bool IsPrimary(const ImportForm& form) {
    const std::string name = form.name;
    return name == "160 cp437" || name == "163 cp437 csv" || name == "681";
}

// Which forms import a cut. Every form takes the shortest cuts and the last 8 (2 sanitized); in between the
// primary forms take every cut and one of the others, in turn, each cut, so that every form
// meets cuts at every kind of place without the sweep costing forms x cuts whole imports.
// A large file is cut near its end only in the delimited form it is written in.
bool CutInForm(const Input& input, size_t length, size_t formIndex, size_t salt) {
    const std::vector<ImportForm>& forms = ImportForms();
    const size_t n = input.bytes.size();
    if (n >= kLargeFile && length + 16 > n) return forms[formIndex].name == std::string("163 cp437 csv");
    if (length < 32 || length + 8 / kSlowdown > n) return true;
    if (IsPrimary(forms[formIndex])) return true;
    return formIndex == (length + salt) % forms.size();
}

// Imports a cut and compares it with the whole file: every item before the last few that the cut
// may change is the whole file's item in that place.
void CheckCut(const Input& input, const ImportForm& form, const ImportRun& whole, size_t length) {
    const std::string bytes = input.bytes.substr(0, length);
    const ImportRun cut = CheckedImport(form, bytes);
    ASSERT_TRUE(cut.problems.empty()) << "cut at " << length << ": " << Summary(cut.problems);
    if (LongestDelimiter(form) > 0) {
        const std::string problem = NulBehindProblem(form, bytes, cut);
        ASSERT_EQ(problem, "") << "cut at " << length;
    }
    const size_t tail = AllowedTail(form);
    const size_t same = cut.items.size() > tail ? cut.items.size() - tail : 0;
    ASSERT_LE(same, whole.items.size()) << "cut at " << length;
    const auto end = cut.items.begin() + static_cast<std::ptrdiff_t>(same);
    const auto mismatch = std::mismatch(cut.items.begin(), end, whole.items.begin());
    ASSERT_TRUE(mismatch.first == end)
        << "cut at " << length << ": item " << (mismatch.first - cut.items.begin()) << " is code "
        << Hex(mismatch.first->code) << " value " << Hex(mismatch.first->value) << ", the whole file has code "
        << Hex(mismatch.second->code) << " value " << Hex(mismatch.second->value);
}

class Truncation : public ::testing::TestWithParam<size_t> {};

TEST_P(Truncation, EveryCutInEveryImportForm) {
    const std::vector<ImportForm>& forms = ImportForms();
    const Input& input = FixtureInputs()[GetParam()];
    const size_t salt = GetParam() + 1;
    std::vector<ImportRun> wholes;
    for (const ImportForm& form : forms) {
        wholes.push_back(CheckedImport(form, input.bytes));
        ASSERT_TRUE(wholes.back().problems.empty())
            << input.name << " in " << form.name << ", whole file: " << Summary(wholes.back().problems);
    }
    for (size_t length : CutLengths(input.bytes.size())) {
        for (size_t f = 0; f < forms.size(); ++f) {
            if (!CutInForm(input, length, f, salt)) continue;
            SCOPED_TRACE(input.name + " in " + forms[f].name);
            CheckCut(input, forms[f], wholes[f], length);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Truncation, FixtureIndices(), FixtureTestName);

}  // namespace
}  // namespace cvt::testing::robustness
