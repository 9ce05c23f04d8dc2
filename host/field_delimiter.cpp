// The field delimiter found from the first lines of delimited text.
#include "host/field_delimiter.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/quoted_text.h"

namespace cvt {
namespace {

constexpr size_t kCandidates = kFieldDelimiterCandidates.size();
using LineCounts = std::array<size_t, kCandidates>;

// For a candidate that stands on every line, how many lines share its most common count; 0
// when some line lacks it.
size_t LinesAtCommonCount(const std::vector<LineCounts>& lines, size_t k) {
    std::vector<size_t> counts;
    for (const LineCounts& line : lines) {
        if (line[k] == 0) return 0;
        counts.push_back(line[k]);
    }
    std::sort(counts.begin(), counts.end());
    size_t most = 0;
    for (size_t i = 0, run = 0; i < counts.size(); ++i) {
        run = i > 0 && counts[i] == counts[i - 1] ? run + 1 : 1;
        most = std::max(most, run);
    }
    return most;
}

// The candidates' counts outside quotes, line by line, then the choice among them.
template <typename Char>
FieldDelimiterFinding Find(std::basic_string_view<Char> text, const std::string& quote, bool whole) {
    QuotedStretches<Char> stretches(quote);
    std::vector<LineCounts> lines;
    LineCounts counts{};
    bool empty = true;
    auto endLine = [&]() {
        if (!empty) lines.push_back(counts);
        counts = {};
        empty = true;
    };
    for (size_t i = 0; i < text.size() && lines.size() < kFieldDelimiterLines; ++i) {
        const Char c = text[i];
        if (stretches.Step(text, i)) {
            empty = false;
            continue;
        }
        if (stretches.quoted()) continue;
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endLine();
            continue;
        }
        empty = false;
        for (size_t k = 0; k < kCandidates; ++k)
            if (c == static_cast<Char>(static_cast<unsigned char>(kFieldDelimiterCandidates[k]))) ++counts[k];
    }
    // The last line counts only when nothing of it can be missing.
    if (whole && !stretches.quoted() && lines.size() < kFieldDelimiterLines) endLine();

    FieldDelimiterFinding finding;
    finding.delimiter = ",";
    finding.lines = lines.size();
    if (lines.empty()) return finding;
    // The first candidate whose count is the same on every line, else the best of those on
    // every line by the lines that share its most common count.
    size_t best = kCandidates;
    size_t bestShare = 0;
    for (size_t k = 0; k < kCandidates; ++k) {
        const size_t share = LinesAtCommonCount(lines, k);
        if (share == lines.size()) {
            best = k;
            break;
        }
        if (share > bestShare) {
            best = k;
            bestShare = share;
        }
    }
    if (best == kCandidates) return finding;
    finding.found = true;
    finding.delimiter = std::string(1, kFieldDelimiterCandidates[best]);
    finding.fields = finding.mostFields = lines.front()[best] + 1;
    for (const auto& line : lines) {
        finding.fields = std::min(finding.fields, line[best] + 1);
        finding.mostFields = std::max(finding.mostFields, line[best] + 1);
    }
    finding.alike = finding.fields == finding.mostFields;
    return finding;
}

}  // namespace

FieldDelimiterFinding FindFieldDelimiter(std::string_view text, const std::string& quote, bool whole) {
    return Find(text, quote, whole);
}

FieldDelimiterFinding FindFieldDelimiter(std::u32string_view text, const std::string& quote, bool whole) {
    return Find(text, quote, whole);
}

}  // namespace cvt
