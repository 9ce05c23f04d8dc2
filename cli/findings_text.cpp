// cvthost's words for the host's findings.
#include "cli/findings_text.h"

#include <cstdio>

#include "host/charset_detector.h"
#include "host/code_page_character_model.h"
#include "host/resolve.h"

namespace cvt::cli {
namespace {

// Turns a conversion's findings into the lines cvthost tells: notes on what was chosen, warnings
// on what was lost, and the failure line. The plan gives the file names and the target; in the
// findings, an empty optional, a zero page or an empty string means that there is nothing to tell.
// The public functions at the end collect their lines from the helpers above them. WarningLines
// and FailureLine both word a loss through LossLine, so a strict failure and a warning describe it
// alike. Nothing here prints or keeps state.
std::string DelimiterName(const std::string& delimiter) {
    if (delimiter == "\r\n") return "CR LF";
    if (delimiter == "\n") return "LF";
    if (delimiter == "\r") return "CR";
    std::string name = "'";
    // The loop variable is unsigned so that a byte from 0x80 up stays positive; sign-extended,
    // 0xE9 would no longer print as \xE9.
    for (unsigned char c : delimiter) {
        // Printable ASCII is shown as it is and other bytes as hex, so the two bytes 0x01 0x7C
        // come out as '\x01|'.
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
    // StrayByte leaves the switch because its words depend on the plan and the findings, which are
    // not at hand here; LossLine sends that kind to StrayByteWhat instead. A kind without a case
    // of its own would get the general text at the end.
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
    case LossKind::UnknownToDocumentPage:
        return "character value(s) of the page-dependent part that the document page gives no character, written "
               "as '?'";
    case LossKind::DroppedNul: return "NUL byte(s) that the import drops, not written";
    case LossKind::StrayByte: break;  // worded by StrayByteWhat
    }
    return "character(s) not carried";
}

// What to do about values the document page gives no character: they were stored with another
// page, which the conversion that wrote the file told.
std::string OtherPageHint(uint16_t page) {
    // The advice turns on the page used for reading. Past a double-byte page's characters, any
    // other page may be the right one; with a single-byte page such as 1252, the values are taken
    // for double-byte characters and the four double-byte pages are named.
    const std::string why = CodePageCharacterModel::IsDoubleByte(page)
                                ? "they lie past the characters of page " + std::to_string(page) +
                                      ", so the file was likely written with another page"
                                : "they are double-byte characters, so the file was likely written with a "
                                  "double-byte page (932, 936, 949 or 950)";
    return ": " + why + "; name the page that its conversion told ('document page N') with --code-page";
}

// What became of the stray bytes of UTF-8 input: stored with reserved values, written back as
// themselves (past what the first block's finding told), or read as characters the output
// then lacks (and counted there too).
std::string StrayByteWhat(const ConversionPlan& plan, const Findings& f) {
    const std::string what = "byte(s) that begin no UTF-8 character, which the input was read as, ";
    // An output that is neither the stream nor plain text stores the bytes under reserved values,
    // whatever strayBytesWritten says. That flag only separates the two outcomes left for the
    // stream and plain text.
    if (!plan.to.stream && !WritesPlainText(plan.to)) return what + "stored with values that only this conversion knows";
    if (f.strayBytesWritten) return what + "each written as itself";
    return what + "each read as a character that the output then lacks";
}

// "FILE: N WHAT; the first U+XXXX at PLACE". Values the document page gives no character are
// found while writing, but are the input's.
std::string LossLine(const ConversionPlan& plan, const Findings& f, const LossFinding& loss) {
    // The first flag tells where the place was measured, the second whose name opens the line.
    // Values unknown to the document page need the two apart: the line names the input file, yet
    // the place may be one in the output.
    const bool input = IsInputLoss(loss.kind);
    const bool inputFile = input || loss.kind == LossKind::UnknownToDocumentPage;
    const std::string& file = inputFile ? plan.inputName : plan.outputName;
    std::string where = DescribePlace(loss.first);
    // Without a line number, a place in the output could be taken for one in the input, so it gets
    // the word "output". An empty place stays empty, or the clause below would end in a bare "at
    // output".
    if (!input && loss.first.line == 0 && !where.empty()) where = "output " + where;
    const std::string character = DescribeCharacter(loss.character);
    std::string first;
    // Either half may be missing: a place alone gives "; the first at PLACE", and with neither the
    // whole clause is left out.
    if (!where.empty() || !character.empty()) {
        first = "; the first";
        if (!character.empty()) first += " " + character;
        if (!where.empty()) first += " at " + where;
    }
    const std::string hint = loss.kind == LossKind::UnknownToDocumentPage ? OtherPageHint(f.documentPage) : "";
    const std::string what = loss.kind == LossKind::StrayByte ? StrayByteWhat(plan, f) : LossWhat(loss.kind);
    return file + ": " + std::to_string(loss.count) + " " + what + first + hint;
}

// The characters replaced: every kind but the straightened quotes, the stray bytes (carried as
// themselves) and the values stored for this
// conversion only, which are written all the same.
uint64_t Replaced(const Findings& f) {
    uint64_t replaced = 0;
    // The kinds left out here must match those left out of the search in MostReplacedLine, which
    // relies on a sum above zero to mean that it finds a loss.
    for (const LossFinding& loss : f.losses)
        if (loss.kind != LossKind::StraightQuote && loss.kind != LossKind::NotPortable &&
            loss.kind != LossKind::StrayByte)
            replaced += loss.count;
    return replaced;
}

// When most of a file's characters are replaced, the file is read with the wrong page or
// encoding, or written in one that lacks its script: said first, with what to name, by the
// kind that replaced most.
std::string MostReplacedLine(const ConversionPlan& plan, const Findings& f) {
    const uint64_t replaced = Replaced(f);
    // Under 8 characters there is too little to judge by, and exactly half is not most: of 10
    // characters, 5 replaced give no line and 6 do. Past this test at least 5 were replaced, so
    // the search below finds a loss and the switch never meets a null pointer.
    if (f.characters < 8 || 2 * replaced <= f.characters) return "";
    const LossFinding* most = nullptr;
    // On equal counts the earlier kind in the list is kept.
    for (const LossFinding& loss : f.losses)
        if (loss.kind != LossKind::StraightQuote && loss.kind != LossKind::NotPortable &&
            loss.kind != LossKind::StrayByte && (most == nullptr || loss.count > most->count))
            most = &loss;
    std::string why;
    // The kind picks the option to name. Input that could not be decoded points to --code-page,
    // and so do values from another document page. The other kinds mean that characters were read
    // but had no place to go, so the options for the document page and the output are named.
    switch (most->kind) {
    case LossKind::InvalidInput:
    case LossKind::NoCharacter:
        why = "it is likely in another encoding than " + f.encodingRead + ": name it with --code-page";
        break;
    case LossKind::UnknownToDocumentPage:
        why = "it was likely written with another document page than " + std::to_string(f.documentPage) +
              ": name it with --code-page";
        break;
    default:
        why = "the document page or the output's encoding lacks its script: name another with --document-page or "
              "--to-code-page";
        break;
    }
    return "warning: " + plan.inputName + ": most of its characters were replaced (" + std::to_string(replaced) +
           " of " + std::to_string(f.characters) + "); " + why;
}

std::string Hex(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// "read as ENCODING (WHY; --code-page names another)"; "" when the plan named the encoding or
// the input is ASCII, which every reading gives alike.
std::string EncodingNote(const Findings& f) {
    const EncodingEvidence& e = f.encodingEvidence;
    // When the look began at the start of the file, lookedFrom is 0 and the phrase stays empty.
    // Otherwise it begins with a space, because the cases below append it to finished text.
    const std::string past =
        e.lookedFrom > 0 ? " from byte " + std::to_string(e.lookedFrom) + " on, its first past the ASCII before it" : "";
    const std::string notUtf8 =
        "not UTF-8 (byte " + Hex(e.firstNotUtf8Byte) + " at offset " + std::to_string(e.firstNotUtf8) + ")";
    std::string why;
    switch (f.encoding) {
    // The empty string tells NoteLines to add no note.
    case EncodingSource::Plan: return "";
    case EncodingSource::ByteOrderMark:
        why = f.markKept ? "byte-order mark, which the output keeps" : "byte-order mark";
        break;
    case EncodingSource::Utf16Pattern:
        // An ASCII character in UTF-16 has one zero byte: A is 00 41 in big-endian order and 41 00
        // in little-endian order. So the zero is told as before the character for UTF-16BE and
        // after it otherwise.
        why = "no byte-order mark, but " + std::to_string(e.utf16AsciiUnits) + " of its first " +
              std::to_string(e.utf16Units) + " 16-bit units are ASCII characters with a zero byte " +
              (f.encodingRead == "UTF-16BE" ? "before" : "after") + " them";
        break;
    case EncodingSource::Content: why = "found in its content" + past; break;
    case EncodingSource::MostlyUtf8:
        why = "found in its content" + past + ", but for " + std::to_string(e.strayBytes) + " stray byte(s), the first " +
              Hex(e.firstNotUtf8Byte) + " at offset " + std::to_string(e.firstNotUtf8) +
              ", each kept as itself where the output can hold it";
        break;
    case EncodingSource::Detector:
        why = notUtf8 + ", " + kCharsetDetector + " found " + e.detectorAnswer + past;
        break;
    case EncodingSource::DetectorDistrusted:
        why = notUtf8 + ", " + kCharsetDetector + "'s guess " + e.detectorAnswer +
              " is a Latin page it often takes wrongly" + past;
        break;
    case EncodingSource::DetectorLetters:
        // Non-empty windowsPageOf and sameLettersOf each add a reason why the page read differs
        // from the detector's answer; their own values are not printed. The flag compared then
        // picks the figures: the bytes that speak for the answer against those for 1252, or else
        // how many of the block's high bytes are letters.
        why = notUtf8 + ", " + kCharsetDetector + " found " + e.detectorAnswer +
              (e.windowsPageOf.empty() ? "" : ", in its Windows page for the bytes 0x80-0x9F it holds") +
              (e.sameLettersOf.empty() ? "" : ", whose Romanian letters this page holds, with ş ţ for ș ț") +
              ": " +
              (e.compared ? "bytes it reads otherwise than 1252: " + std::to_string(e.differingBytes) +
                                ", of them letters that 1252 reads as rare symbols or out of place: " +
                                std::to_string(e.forAnswer) + ", Western letters in 1252: " + std::to_string(e.for1252)
                          : std::to_string(e.letterBytes) + " of its " + std::to_string(e.blockHighBytes) +
                                " bytes from 0x80 up are letters there that 1252 reads as rare symbols") +
              past;
        break;
    case EncodingSource::DetectorUnsure:
        why = notUtf8 + ", " + kCharsetDetector + "'s guess " + e.detectorAnswer + " rests on too few bytes (" +
              std::to_string(e.highBytes) + " from 0x80 up)" + past;
        break;
    case EncodingSource::NoDetectorMatch: why = notUtf8 + ", no detector match" + past; break;
    case EncodingSource::AsciiUnseen:
        why = "its first MiB is ASCII and standard input cannot be looked at further; a later byte that is no "
              "UTF-8 is kept as itself and told";
        break;
    }
    return "read as " + f.encodingRead + " (" + why + "; --code-page names another)";
}

// Why the field delimiter is the one it is, for its note.
std::string FieldDelimiterBasisText(const FieldDelimiterFinding& d, const std::string& lines) {
    const std::string fields = std::to_string(d.fields) + " fields";
    switch (d.basis) {
    // None goes on to the last return, which says that no candidate splits the lines alike.
    case FieldDelimiterBasis::None: break;
    case FieldDelimiterBasis::Alike: return "it splits " + lines + " into " + fields + (d.lines == 1 ? "" : " each");
    // The number of fields varies from line to line here, so fields is the low end of a range and
    // mostFields the high end, as in "into 3 to 7 fields".
    case FieldDelimiterBasis::OnEveryLine:
        return "it is on each of " + lines + ", which it splits into " + std::to_string(d.fields) + " to " +
               std::to_string(d.mostFields) + " fields";
    case FieldDelimiterBasis::MostLines:
        return "it splits " + std::to_string(d.linesSplit) + " of " + lines + " into " + fields +
               " each, and no candidate is on every line";
    }
    return "none of ',' ';' tab '|' splits " + lines + " alike";
}

}  // namespace

// The order is fixed: encoding, document page, field delimiter, tabs, record delimiter. Findings
// that were not made are skipped, so an empty list is an ordinary result.
std::vector<std::string> NoteLines(const ConversionPlan& plan, const Findings& f) {
    std::vector<std::string> notes;
    const std::string encoding = EncodingNote(f);
    if (!encoding.empty()) notes.push_back(plan.inputName + ": " + encoding);
    // Page 0 means that none was chosen by content; documentPageOfEncoding below uses 0 in the
    // same way for a page that follows from the encoding.
    if (f.documentPageChosen != 0) {
        // The characters it was chosen by: the first block's, or those looked at past its ASCII.
        const uint64_t from = f.encodingEvidence.lookedFrom;
        const std::string looked =
            from > 0 ? "of the bytes looked at from byte " + std::to_string(from) + " on" : "of the first block";
        // The note speaks only for the characters looked at, not for the whole file. With
        // documentPageLacks at 3 it reads "it lacks 3 characters of the first block, carried or
        // replaced".
        const std::string how = f.documentPageLacks == 0
                                    ? "it holds every character " + looked
                                    : "it lacks " + Plural(f.documentPageLacks, "character", "characters") + " " +
                                          looked + ", carried or replaced";
        notes.push_back(plan.inputName + ": document page " + std::to_string(f.documentPageChosen) + " (" + how +
                        "; --document-page names another)");
    }
    if (f.documentPageOfEncoding != 0)
        notes.push_back(plan.inputName + ": document page " + std::to_string(f.documentPageOfEncoding) +
                        " (the page for " + f.encodingRead + "; --document-page names another)");
    if (f.fieldDelimiter) {
        const FieldDelimiterFinding& d = *f.fieldDelimiter;
        const std::string lines = d.lines == 1 ? "the first line" : "the first " + std::to_string(d.lines) + " lines";
        // Tab gets its name here because DelimiterName would show it as '\x09'.
        notes.push_back(plan.inputName + ": field delimiter " + (d.delimiter == "\t" ? "tab" : DelimiterName(d.delimiter)) +
                        " (" +
                        FieldDelimiterBasisText(d, lines) +
                        "; --field-delimiter names another)");
    }
    if (f.tabbedLines)
        notes.push_back(plan.inputName + ": its first " + std::to_string(f.tabbedLines->lines) +
                        " lines split alike at tabs into " + std::to_string(f.tabbedLines->fields) +
                        " fields each, but the text import reads each line as one field (-f tsv reads the fields)");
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
    // The advice suits a file that mixes CR LF and LF: both contain LF, which then ends every such
    // record, and the CR before it is stripped.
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
    // This goes in front of the warnings already collected, because it names the likely cause of
    // the losses listed after it.
    if (const std::string most = MostReplacedLine(plan, f); !most.empty()) warnings.insert(warnings.begin(), most);
    for (const LossFinding& loss : f.losses) warnings.push_back("warning: " + LossLine(plan, f, loss));
    return warnings;
}

std::string FailureLine(const ConversionPlan& plan, const ConversionResult& result) {
    // The test for an empty list protects front(), which is undefined on an empty container; the
    // host's own words are told in that case too.
    if (result.failedOnLoss && !result.findings.losses.empty())
        return "--strict: " + LossLine(plan, result.findings, result.findings.losses.front());
    return result.failure;
}

}  // namespace cvt::cli
