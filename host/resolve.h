// Completing a conversion plan from what the input's first block shows: the encoding it is read
// in, the document page the drivers see, the delimited import's record delimiter. Each is a
// small routine of its own; ResolvePlan runs them in order and returns the completed plan with
// what it found. Nothing here touches a Host or a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/character_model.h"
#include "host/findings.h"
#include "host/plan.h"

namespace cvt {

struct EncodingFinding;  // host/encoding_detection.h

// Bytes looked at for detection, the document page and the record delimiter.
constexpr size_t kFirstBlockSize = 1 << 20;

// A plan with nothing left to find, and what was found.
struct ResolvedPlan {
    // The plan completed: text.input, text.output and text.documentPage set, fromCodePage and
    // toCodePage the pages the drivers read and write, the delimiters as found; text.detect
    // and text.detectRecordDelimiter cleared.
    ConversionPlan plan;
    Findings findings;  // the first block's part (the run adds its own)
};

// Completes the plan from the input's first block (at most kFirstBlockSize bytes; wholeInput
// when it is the whole input). The block is only looked at when the plan's import reads plain
// text; pass an empty one otherwise. Pure: the same plan and block give the same result.
//
// When the plan asks for the encoding to be found and the first block is all ASCII, later
// says what lies past it: the bytes from the first byte past ASCII on, which RunPlan reads
// where the input is a file; or that the input cannot be read again (standard input), which is
// then read as UTF-8. Without it, an ASCII first block stands for the whole input.
struct LaterLook {
    bool possible = true;  // false: the input cannot be read again
    std::string block;     // from the first byte past the ASCII on; empty: ASCII to the end
    uint64_t offset = 0;   // the block's offset in the input
    bool whole = false;    // the block runs to the end of the input
};
ResolvedPlan ResolvePlan(const ConversionPlan& plan, std::string_view firstBlock, bool wholeInput,
                         const LaterLook* later = nullptr);

// True when the import reads bytes of a code page (the plain-text and delimited imports).
bool ReadsPlainText(const FormatChoice& from);
// True when the export writes bytes of a code page (all of plaincnv's but the Scriva document
// body).
bool WritesPlainText(const FormatChoice& to);

// ---- The routines ResolvePlan is made of ----

// True when the block starts with a UTF-8 byte-order mark.
bool HasUtf8Mark(std::string_view block);

// True when the block starts with a UTF-8 byte-order mark, or is valid UTF-8 (a character cut
// off at its end allowed unless whole) with at least one multi-byte sequence.
bool LooksLikeUtf8(const CharacterModel& model, std::string_view block, bool whole);

// How the input is read: the plan's encoding, or where the plan asks for detection what the
// block (or the later look past its ASCII) shows (encoding_detection.h), with the finding.
TextEncoding DetectInputEncoding(const ConversionPlan& plan, std::string_view block, bool whole,
                                 const LaterLook* later, EncodingFinding* found);

// The record delimiter of delimited text: the first line end outside quoted stretches, "\r\n",
// "\n" or "\r"; "" when there is none.
std::string FindRecordDelimiter(const std::u32string& text, const std::string& quote);

}  // namespace cvt
