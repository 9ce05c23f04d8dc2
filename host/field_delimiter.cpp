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

// How one candidate's counts fall over the lines.
struct Spread {
    bool onEveryLine = true;
    size_t common = 0;    // its most common count above 0 (of two as common, the smaller)
    size_t atCommon = 0;  // the lines with that count
    size_t fewest = 0, most = 0;  // its counts over the lines that hold it
};

Spread SpreadOf(const std::vector<LineCounts>& lines, size_t k) {
    Spread spread;
    std::vector<size_t> counts;
    for (const LineCounts& line : lines) {
        if (line[k] == 0) spread.onEveryLine = false;
        else counts.push_back(line[k]);
    }
    if (counts.empty()) return Spread{false};
    std::sort(counts.begin(), counts.end());
    spread.fewest = counts.front();
    spread.most = counts.back();
    for (size_t i = 0, run = 0; i < counts.size(); ++i) {
        run = i > 0 && counts[i] == counts[i - 1] ? run + 1 : 1;
        if (run > spread.atCommon) {
            spread.atCommon = run;
            spread.common = counts[i];
        }
    }
    return spread;
}

// The candidates' counts outside quotes, line by line, then the choice among them.
template <typename Char>
FieldDelimiterFinding Find(std::basic_string_view<Char> text, const std::string& quote, bool whole,
                           std::string_view among) {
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
    std::array<Spread, kCandidates> spreads;
    for (size_t k = 0; k < kCandidates; ++k)
        if (among.find(kFieldDelimiterCandidates[k]) != std::string_view::npos) spreads[k] = SpreadOf(lines, k);
        else spreads[k] = Spread{false};
    // The first candidate that splits every line alike; else, of those on every line, the one
    // whose common count holds for the most lines; else the one whose common count holds for
    // half the lines at least, two at least (a table below a few lines of title), the most such
    // lines.
    auto choose = [&](FieldDelimiterBasis basis, size_t k) {
        const Spread& s = spreads[k];
        finding.basis = basis;
        finding.delimiter = std::string(1, kFieldDelimiterCandidates[k]);
        finding.fields = (basis == FieldDelimiterBasis::MostLines ? s.common : s.fewest) + 1;
        finding.mostFields = (basis == FieldDelimiterBasis::MostLines ? s.common : s.most) + 1;
        finding.linesSplit = basis == FieldDelimiterBasis::MostLines ? s.atCommon : lines.size();
        return finding;
    };
    for (size_t k = 0; k < kCandidates; ++k)
        if (spreads[k].onEveryLine && spreads[k].atCommon == lines.size()) return choose(FieldDelimiterBasis::Alike, k);
    auto steadiest = [&](bool onEveryLine) {
        size_t best = kCandidates;
        for (size_t k = 0; k < kCandidates; ++k) {
            const Spread& s = spreads[k];
            if ((onEveryLine && !s.onEveryLine) || s.atCommon == 0) continue;
            if (best == kCandidates || s.atCommon > spreads[best].atCommon) best = k;
        }
        return best;
    };
    if (const size_t k = steadiest(true); k < kCandidates) return choose(FieldDelimiterBasis::OnEveryLine, k);
    if (const size_t k = steadiest(false); k < kCandidates && spreads[k].atCommon >= 2 && spreads[k].atCommon * 2 >= lines.size())
        return choose(FieldDelimiterBasis::MostLines, k);
    return finding;
}

}  // namespace

FieldDelimiterFinding FindFieldDelimiter(std::string_view text, const std::string& quote, bool whole,
                                         std::string_view among) {
    return Find(text, quote, whole, among);
}

FieldDelimiterFinding FindFieldDelimiter(std::u32string_view text, const std::string& quote, bool whole,
                                         std::string_view among) {
    return Find(text, quote, whole, among);
}

}  // namespace cvt
