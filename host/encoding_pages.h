// The document page of a text that is read through an encoding rather than as a code page of
// the drivers' own: one fixed table, the same whichever side names the encoding. A plain-text
// import read in EUC-JP and a Scriva or stream import given --code-page EUC-JP both take page
// 932, so that a legacy name means the same page both ways. The resolve step and the detector
// use it; docs/character-values.md prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/code_page_character_model.h"

namespace cvt {

// One row of the table: the encodings (by the names iconv and the charset detector give them)
// whose text belongs to one Windows code page.
struct EncodingPageRow {
    uint16_t page;
    std::vector<std::string_view> encodings;
};

// The table, in the order the documentation lists it.
const std::vector<EncodingPageRow>& EncodingPageTable();

// The table's page for an encoding name (any case; '-', '_', ' ' and '.' ignored, so that
// "Shift_JIS", "shift-jis" and "SHIFTJIS" are one name); 0 when the table has no row for it.
uint16_t TablePageOf(std::string_view encoding);

// The document page of text in the encoding: a code page of the drivers is its own document
// page (the drivers read its bytes, and a page of the same script could not hold them all);
// any other encoding takes the table's page, or 0 when the table has none and the page is to
// be chosen from the text.
uint16_t DocumentPageOf(const TextEncoding& encoding);

}  // namespace cvt
