// The field delimiter of delimited text found from its first lines, for a delimited import
// whose delimiter the user left to the host. A pure function over the text the host looked at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cvt {

// What the first lines show.
struct FieldDelimiterFinding {
    bool found = false;       // one candidate splits every line looked at alike, or is on each
    bool alike = false;       // found: its lines all have the same number of fields
    std::string delimiter;    // found: that candidate; else ",", the default
    size_t fields = 0;        // found: the fewest fields of a line (alike: of each line)
    size_t mostFields = 0;    // found: the most fields of a line
    size_t lines = 0;         // the lines looked at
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
// common count of fields holds for the most lines (then the order). Quoted stretches (between
// two quote strings, as the import reads them) are inside fields: their delimiters and line
// ends count for nothing. Lines end at LF, CR LF or CR; empty lines are left out. Bytes of a
// page or of an ASCII-compatible encoding, or decoded characters.
FieldDelimiterFinding FindFieldDelimiter(std::string_view text, const std::string& quote, bool whole);
FieldDelimiterFinding FindFieldDelimiter(std::u32string_view text, const std::string& quote, bool whole);

}  // namespace cvt
