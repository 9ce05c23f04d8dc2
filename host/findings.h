// What a conversion found and what became of it, as data: what the input's first block showed
// (the encoding read and why, the document page chosen and what it lacks, the record delimiter
// found, quotes and line ends the delimited import reads otherwise than expected) and what the
// run lost (each kind of loss with its count and first place, an end mark that stopped the
// import). The library words none of it: a program shows the facts in its own words (cvthost's
// are in cli/findings_text.cpp).
//
// New facts join Findings as fields with a default that means "nothing found", each with a
// comment saying who fills it and what it means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/field_delimiter.h"
#include "host/loss_account.h"

namespace cvt {

// Why the input is read in the encoding it is.
enum class EncodingSource : uint8_t {
    Plan,                // as the plan named it, or its code page (also for ASCII alone)
    ByteOrderMark,       // a UTF-8, UTF-16 or UTF-32 byte-order mark
    Utf16Pattern,        // UTF-16 without a mark: the zero bytes of its ASCII characters
    Content,             // UTF-8: valid UTF-8 with a multi-byte character
    MostlyUtf8,          // UTF-8 but for a few stray bytes, each carried as itself
    Detector,            // the charset detector's answer, trusted
    DetectorDistrusted,  // the detector answered a Latin page that it often takes wrongly: 1252
    DetectorLetters,     // such a Latin page, taken: letters of it that 1252 reads as rare symbols
                         // or out of place
    DetectorUnsure,      // the detector answered from too few bytes from 0x80 up to be trusted: 1252
    NoDetectorMatch,     // the detector found nothing that the host reads: 1252
    AsciiUnseen,         // an ASCII first block of an input that cannot be read again: UTF-8
};

// What the encoding was found from, where the plan asked for it to be found.
struct EncodingEvidence {
    std::string detectorAnswer;  // the detector's answer when it was asked, "" for none
    int64_t firstNotUtf8 = -1;   // the input offset of the first byte that begins no UTF-8
    uint8_t firstNotUtf8Byte = 0;  // character, and that byte
    uint64_t strayBytes = 0;     // MostlyUtf8: the stray bytes of the bytes looked at
    uint64_t utf16Units = 0;     // Utf16Pattern: the 16-bit units looked at
    uint64_t utf16AsciiUnits = 0;  // and those that are ASCII with a zero byte
    uint64_t highBytes = 0;      // the bytes from 0x80 up that the detector was given
    uint64_t letterBytes = 0;    // DetectorLetters: the block's bytes that are the evidence
    uint64_t blockHighBytes = 0;  // DetectorLetters: of the block's bytes from 0x80 up
    std::string windowsPageOf;   // DetectorLetters: the ISO page answered, read as its Windows page
    std::string sameLettersOf;   // DetectorLetters: ISO-8859-16 answered, read as ISO-8859-2 or 1250
    bool compared = false;       // DetectorLetters: taken on the bytes the answer and 1252 read differently
    uint64_t differingBytes = 0;  // compared: those bytes
    uint64_t forAnswer = 0;       // compared: of them, letters 1252 reads as rare symbols or out of place
    uint64_t for1252 = 0;         // compared: and those 1252 reads as Western letters
    uint64_t lookedFrom = 0;     // not 0: the bytes looked at start here, past ASCII before them
};

// A quote that the delimited import reads otherwise than a reader of CSV expects.
struct StrayQuote {
    uint64_t line = 0;      // its line, from 1
    bool unclosed = false;  // true: it opens a quoted stretch that never closes before the end
                            // of a whole input; false: it opens one in the middle of a field
};

// A line end outside quoted stretches that is not the record delimiter: the import reads it as
// a line end inside a field, so that its record runs on into the next.
struct OtherLineEnd {
    uint64_t line = 0;  // its line, from 1
    std::string end;    // "\r\n", "\n" or "\r"
    std::string record; // the record delimiter it is not
};

// An end mark (0x1A) that ended the import before the end of the input.
struct EarlyEndMark {
    int64_t offset = 0;    // the mark's byte offset in the input, from 0
    uint64_t notRead = 0;  // bytes after it that were not read
};

// One kind of character not carried, with how many and the first.
struct LossFinding {
    LossKind kind = LossKind::InvalidInput;
    uint64_t count = 0;
    TextPlace first;                    // where the first was, as far as known
    uint32_t character = kNoCharacter;  // the first's character, where it has one
};

// True for the kinds of loss met while reading the input, false for those met while writing.
constexpr bool IsInputLoss(LossKind kind) {
    return kind == LossKind::InvalidInput || kind == LossKind::NotInDocumentPage || kind == LossKind::NoCharacter ||
           kind == LossKind::DroppedNul || kind == LossKind::StrayByte;
}

struct Findings {
    // ---- From the input's first block (ResolvePlan) ----
    // Why the input is read as it is, and from what.
    EncodingSource encoding = EncodingSource::Plan;
    EncodingEvidence encodingEvidence;
    // The document page chosen from the first block; 0 when the plan named it or the input's
    // own page serves.
    uint16_t documentPageChosen = 0;
    // The distinct characters of the first block that the chosen page lacks (each carried in a
    // free code of the page, or replaced).
    uint64_t documentPageLacks = 0;
    // What the input is read as ("UTF-8", "1252", "EUC-JP") and the document page the drivers
    // see, whether named, the input's own or found.
    std::string encodingRead;
    uint16_t documentPage = 0;
    // The input's byte-order mark is written again in front of the output, which is written in
    // the input's encoding because none was named: a file that began with a mark keeps it.
    bool markKept = false;
    // The document page that the input's encoding (EUC-JP, GB18030, ...) gives by the fixed
    // table of host/encoding_pages.h; 0 when the plan named the page or the input is a page.
    uint16_t documentPageOfEncoding = 0;
    // The delimited import's record delimiter as found from the first line end ("\r\n", "\n" or
    // "\r") and put in the plan; empty when the plan's own stands.
    std::string recordDelimiterFound;
    // The record delimiter that the first block, which has line ends, never holds: the whole
    // input is then one record. Empty when it is found or there is no line end.
    std::string recordDelimiterMissing;
    // The delimited import's field delimiter as the first lines showed it, where the plan asked
    // for it to be found (found false: none split them alike, and the plan's own stands).
    std::optional<FieldDelimiterFinding> fieldDelimiter;
    // lookForTabbedLines: the first lines split alike at tabs, into more than one field.
    std::optional<FieldDelimiterFinding> tabbedLines;
    // The first stray quote of the first block, if any.
    std::optional<StrayQuote> strayQuote;
    // The first line end of the first block that is not the record delimiter, if any.
    std::optional<OtherLineEnd> otherLineEnd;

    // ---- From the run (RunPlan) ----
    // Set when a chain meant for two threads ran on one because the library that both sides
    // use could not be loaded a second time (the export's instance of its own): the loader's
    // error. Empty when the threads were as planned.
    std::string secondInstanceError;
    // The stray bytes of UTF-8 input were written back as themselves (the output is UTF-8);
    // a StrayByte loss is then one that the first block's finding did not tell.
    bool strayBytesWritten = false;
    // An end mark that stopped the import early (the plan did not read the input raw).
    std::optional<EarlyEndMark> endMark;
    // The kinds of loss met, in the order of LossKind, each at most once and only with a count.
    std::vector<LossFinding> losses;
    // The values of the text runs that the export was given (characters and in-run values),
    // against which the losses are told as "most of the file" or not.
    uint64_t characters = 0;
};

// What became of a run: the first failure (empty when it succeeded), its account and findings.
struct ConversionResult {
    std::string failure;
    // True when the failure is the plan's strictness: findings.losses.front() is the loss that
    // failed the conversion.
    bool failedOnLoss = false;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t replacementsIn = 0;   // codes of the input without a character in its page
    uint64_t replacementsOut = 0;  // characters without a code in the output's page
    Findings findings;
    // With a side fault in the plan: the calls of its service that its Host saw.
    uint32_t sideFaultCalls = 0;
    bool ok() const { return failure.empty(); }
};

}  // namespace cvt
