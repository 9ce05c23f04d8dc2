// The field delimiter of delimited text found from its first lines, for a delimited import
// whose delimiter the user left to the host. A pure function over the text the host looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cvt {

// What a found delimiter rests on.
enum class FieldDelimiterBasis : uint8_t {
    None,         // none found: the comma
    Alike,        // it splits every line looked at into the same number of fields
    OnEveryLine,  // it is on every line, in counts that differ (ragged records)
    MostLines,    // it splits half the lines or more alike (a table below lines of title)
};

// What the first lines show.
struct FieldDelimiterFinding {
    FieldDelimiterBasis basis = FieldDelimiterBasis::None;
    std::string delimiter;    // found: that candidate; else ",", the default
    size_t fields = 0;        // found: the fewest fields of its lines (MostLines: of those split alike)
    size_t mostFields = 0;    // found: the most fields of its lines (Alike, MostLines: as fields)
    size_t linesSplit = 0;    // found: the lines that it splits so
    size_t lines = 0;         // the lines looked at

    bool found() const { return basis != FieldDelimiterBasis::None; }  // a candidate was chosen
};

// The candidates, in the order that breaks ties: comma, semicolon, tab, '|'.
constexpr std::string_view kFieldDelimiterCandidates = ",;\t|";
// Lines looked at, at most.
constexpr size_t kFieldDelimiterLines = 20;

// Among the candidates, the first that splits each of the first lines (up to
// kFieldDelimiterLines; a line cut off by the end of text only when whole says the text is all
// there is) into the same number of fields, more than one. Where none does (ragged records:
// a table whose later columns were added over time, rows that leave trailing fields out), the
// candidate that stands on every one of those lines, and where several do, the one whose most
// common count of fields holds for the most lines (then the order). Where none is on every
// line (a spreadsheet's export with lines of title above its table), the candidate whose most
// common count holds for half the lines at least, the most such lines. Quoted stretches (between
// two quote strings, as the import reads them) are inside fields: their delimiters and line
// ends count for nothing. Lines end at LF, CR LF or CR; empty lines are left out. Bytes of a
// page or of an ASCII-compatible encoding, or decoded characters.
// Only the candidates in among are chosen from.
FieldDelimiterFinding FindFieldDelimiter(std::string_view text, const std::string& quote, bool whole,
                                         std::string_view among = kFieldDelimiterCandidates);
FieldDelimiterFinding FindFieldDelimiter(std::u32string_view text, const std::string& quote, bool whole,
                                         std::string_view among = kFieldDelimiterCandidates);

}  // namespace cvt
