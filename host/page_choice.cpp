// Choosing the document page from the characters of a text.
#include "host/page_choice.h"

#include <tuple>

#include "host/code_page_character_model.h"

namespace cvt {

void OccurrenceCounter::Add(uint32_t unicode) {
    if (unicode < 0x80) return;
    const auto [found, added] = index_.try_emplace(unicode, characters_.size());
    if (added) characters_.push_back({unicode, 0});
    ++characters_[found->second].count;
}

const std::vector<uint16_t>& DocumentPageOrder() {
    static const std::vector<uint16_t> kOrder = {1252, 1250, 1251, 1253, 1254, 1255, 1256,
                                                 1257, 1258, 874,  932,  936,  949,  950};
    return kOrder;
}

// A character the page lacks takes one of its free codes while any are left, as the
// transcoding input gives them out; it keeps a portable value only through its fixed place.
PageFit FitPage(uint16_t page, const std::vector<CharacterOccurrences>& characters) {
    const CodePageCharacterModel::PageHoldings& holdings = CodePageCharacterModel::Holdings(page);
    PageFit fit;
    fit.page = page;
    fit.doubleByte = holdings.doubleByte;
    size_t room = characters.empty() ? 0 : holdings.carrierRoom;
    for (const CharacterOccurrences& c : characters) {
        if (holdings.Holds(c.unicode)) continue;
        fit.notOwn += c.count;
        ++fit.lacking;
        if (room > 0) {
            --room;
            if (!CodePageCharacterModel::HasFixedPlace(c.unicode)) fit.notPortable += c.count;
        } else {
            ++fit.replaced;
            fit.notPortable += c.count;
        }
    }
    return fit;
}

PageFit ChooseDocumentPage(const std::vector<CharacterOccurrences>& characters) {
    PageFit best;
    bool first = true;
    for (uint16_t page : DocumentPageOrder()) {
        const PageFit fit = FitPage(page, characters);
        const auto rank = [](const PageFit& f) { return std::tie(f.notPortable, f.replaced, f.notOwn, f.doubleByte); };
        if (first || rank(fit) < rank(best)) best = fit;
        first = false;
        // A page that holds every character as its own, in single bytes, cannot be beaten: the
        // later pages (the double-byte ones, whose holdings cost the most to learn) are not
        // asked.
        if (characters.empty() || rank(best) == std::make_tuple(uint64_t{0}, size_t{0}, uint64_t{0}, size_t{0})) break;
    }
    return best;
}

}  // namespace cvt
