// cvthost's words for the host's findings.
#include "cli/findings_text.h"

#include <cstdio>

namespace cvt::cli {
namespace {

std::string DelimiterName(const std::string& delimiter) {
    if (delimiter == "\r\n") return "CR LF";
    if (delimiter == "\n") return "LF";
    if (delimiter == "\r") return "CR";
    std::string name = "'";
    for (unsigned char c : delimiter) {
        if (c >= 0x20 && c < 0x7F) {
            name.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            name += hex;
        }
    }
    return name + "'";
}

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a loss of each kind is, after its count.
const char* LossWhat(LossKind kind) {
    switch (kind) {
    case LossKind::InvalidInput:
        return "byte sequence(s) that are no character of the input's encoding, replaced by '?'";
    case LossKind::NotInDocumentPage:
        return "character(s) that the document page can neither hold nor carry, replaced";
    case LossKind::NoCharacter: return "code(s) with no character in the input's code page, replaced";
    case LossKind::NotInTargetPage: return "character(s) with no code in the output's encoding, written as '?'";
    case LossKind::NotPortable:
        return "character(s) with no value of their own, stored with values that only this conversion knows";
    case LossKind::StraightQuote:
        return "typographic quote(s) written as ASCII quotes, as the plain-text and delimited exports write them";
    }
    return "character(s) not carried";
}

// "FILE: N WHAT; the first U+XXXX at PLACE".
std::string LossLine(const ConversionPlan& plan, const LossFinding& loss) {
    const bool input = IsInputLoss(loss.kind);
    const std::string& file = input ? plan.inputName : plan.outputName;
    std::string where = DescribePlace(loss.first);
    if (!input && loss.first.line == 0 && !where.empty()) where = "output " + where;
    const std::string character = DescribeCharacter(loss.character);
    std::string first;
    if (!where.empty() || !character.empty()) {
        first = "; the first";
        if (!character.empty()) first += " " + character;
        if (!where.empty()) first += " at " + where;
    }
    return file + ": " + std::to_string(loss.count) + " " + LossWhat(loss.kind) + first;
}

}  // namespace

std::vector<std::string> NoteLines(const ConversionPlan& plan, const Findings& f) {
    std::vector<std::string> notes;
    if (f.encoding != EncodingSource::Plan)
        notes.push_back(plan.inputName + ": read as UTF-8 (" +
                        (f.encoding == EncodingSource::ByteOrderMark ? "byte-order mark" : "found in its content") +
                        "; --code-page names another)");
    if (f.documentPageChosen != 0) {
        const std::string how = f.documentPageLacks == 0
                                    ? "it holds every character of the first block"
                                    : "it lacks " + Plural(f.documentPageLacks, "character", "characters") +
                                          " of the first block, carried or replaced";
        notes.push_back(plan.inputName + ": document page " + std::to_string(f.documentPageChosen) + " (" + how +
                        "; --document-page names another)");
    }
    if (!f.recordDelimiterFound.empty())
        notes.push_back(plan.inputName + ": record delimiter " + DelimiterName(f.recordDelimiterFound) +
                        " (the first line end; --record-delimiter names another)");
    return notes;
}

std::vector<std::string> ProgressLines(const ConversionPlan& plan, const Findings& f) {
    std::vector<std::string> lines;
    if (!f.secondInstanceError.empty())
        lines.push_back(plan.inputName + ": converted on one thread: the export's library could not be loaded a "
                        "second time (" + f.secondInstanceError + ")");
    return lines;
}

std::vector<std::string> WarningLines(const ConversionPlan& plan, const Findings& f) {
    std::vector<std::string> warnings;
    const std::string file = "warning: " + plan.inputName + ": ";
    if (!f.recordDelimiterMissing.empty())
        warnings.push_back(file + "no record delimiter " + DelimiterName(f.recordDelimiterMissing) +
                           " found; the whole input is one record (see --record-delimiter)");
    if (f.strayQuote)
        warnings.push_back(
            file + "line " + std::to_string(f.strayQuote->line) +
            (f.strayQuote->unclosed
                 ? ": a quote opens a quoted stretch that never closes: the rest of the input is one field"
                 : ": a quote inside a field opens a quoted stretch: the quote is dropped and the text up "
                   "to the next quote is one field's, delimiters included") +
            " (--quote '' reads quotes as characters)");
    if (f.otherLineEnd)
        warnings.push_back(file + "line " + std::to_string(f.otherLineEnd->line) + " ends in " +
                           DelimiterName(f.otherLineEnd->end) + ", not the record delimiter " +
                           DelimiterName(f.otherLineEnd->record) +
                           ": read as a line end inside a field, its record runs on into the next "
                           "(--record-delimiter '\\n' --strip '\\r' ends records at both)");
    if (f.endMark)
        warnings.push_back(file + "the end mark 0x1A at byte " + std::to_string(f.endMark->offset) +
                           " ended the import; " + Plural(f.endMark->notRead, "byte", "bytes") +
                           " after it not read (--end-mark-is-character reads them as text)");
    for (const LossFinding& loss : f.losses) warnings.push_back("warning: " + LossLine(plan, loss));
    return warnings;
}

std::string FailureLine(const ConversionPlan& plan, const ConversionResult& result) {
    if (result.failedOnLoss && !result.findings.losses.empty())
        return "--strict: " + LossLine(plan, result.findings.losses.front());
    return result.failure;
}

}  // namespace cvt::cli
