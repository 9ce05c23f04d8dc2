// The document page a text needs, chosen from the characters of its first block: the page that
// leaves the fewest characters without a portable value, then the fewest outside its own codes,
// then the most specific one. The resolve step uses it for text read through an encoding that
// names no page (UTF-8, UTF-16); docs/character-values.md gives the rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace cvt {

// A character from 0x80 up and how often it occurs.
struct CharacterOccurrences {
    uint32_t unicode;
    uint64_t count;
};

// Counts the characters of a text in the order of their first occurrence (the order in which
// a page's free codes are given out); those below 0x80 are every page's and are left out.
class OccurrenceCounter {
public:
    void Add(uint32_t unicode);
    const std::vector<CharacterOccurrences>& characters() const { return characters_; }

private:
    std::vector<CharacterOccurrences> characters_;
    std::unordered_map<uint32_t, size_t> index_;
};

// How a page fits a text, over the characters' occurrences.
struct PageFit {
    uint16_t page = 0;
    uint64_t notPortable = 0;    // with no portable value: neither a code of the page nor a
                                 // fixed place, or beyond the page's free codes (replaced)
    uint64_t notOwn = 0;         // not a code of the page's own (carried or replaced)
    size_t doubleByte = 0;       // the page's double-byte characters (0 for a single-byte page)
    size_t lacking = 0;          // distinct characters the page lacks
    size_t replaced = 0;         // of those, the ones its free codes cannot carry
};

// The page fitted to the characters (in the order of first occurrence).
PageFit FitPage(uint16_t page, const std::vector<CharacterOccurrences>& characters);

// The pages tried, in the order that decides the last ties.
const std::vector<uint16_t>& DocumentPageOrder();

// The page of DocumentPageOrder with (a) the fewest occurrences without a portable value (of
// those, the fewest replaced outright: a character carried keeps at least its value within the
// conversion), then (b) the fewest outside its own codes, then (c) the fewest double-byte characters (a
// single-byte page before a double-byte one, and of two double-byte pages that hold the text
// the smaller, more specific one: 950 before 936, 932 before 936), then the list's order.
// With no characters, the list's first page.
PageFit ChooseDocumentPage(const std::vector<CharacterOccurrences>& characters);

}  // namespace cvt
