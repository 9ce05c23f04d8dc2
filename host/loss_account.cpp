// Wording of places and characters for the loss warnings.
#include "host/loss_account.h"

#include <cstdio>

namespace cvt {

// Turns a loss's place and character into the short texts used in warnings, leaving out whatever
// is marked as not known.
std::string DescribePlace(const TextPlace& place) {
    std::string text;
    if (place.line != 0) text = "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
    if (place.offset >= 0) {
        const std::string byte = "byte " + std::to_string(place.offset);
        text = text.empty() ? byte : text + " (" + byte + ")";
    }
    return text;
}

std::string DescribeCharacter(uint32_t unicode) {
    if (unicode == kNoCharacter) return "";
    char text[16];
    // Tested before the general form, since these values lie in the surrogate range: 0xDC81 prints
    // as byte 0x81, not as U+DC81.
    if (IsStrayByteCharacter(unicode)) {
        std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(unicode - kStrayByteBase));
        return text;
    }
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unicode));
    return text;
}

}  // namespace cvt
