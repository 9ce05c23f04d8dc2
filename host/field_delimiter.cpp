// The field delimiter found from the first lines of delimited text.
#include "host/field_delimiter.h"

#include <array>
#include <vector>

#include "host/quoted_text.h"

namespace cvt {
namespace {

constexpr size_t kCandidates = kFieldDelimiterCandidates.size();

// The candidates' counts outside quotes, line by line, then the first that is the same on
// every line and above 0.
template <typename Char>
FieldDelimiterFinding Find(std::basic_string_view<Char> text, const std::string& quote, bool whole) {
    QuotedStretches<Char> stretches(quote);
    std::vector<std::array<size_t, kCandidates>> lines;
    std::array<size_t, kCandidates> counts{};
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
    for (size_t k = 0; k < kCandidates; ++k) {
        const size_t count = lines.front()[k];
        bool alike = count > 0;
        for (const auto& line : lines) alike = alike && line[k] == count;
        if (alike) {
            finding.found = true;
            finding.delimiter = std::string(1, kFieldDelimiterCandidates[k]);
            finding.fields = count + 1;
            return finding;
        }
    }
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
