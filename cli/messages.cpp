// Messages and their quoting.
#include "cli/messages.h"

#include <cstdint>
#include <cstdio>

namespace cvt::cli {
namespace {

// The length of the valid UTF-8 sequence at text[i] and its code point; 0 when none starts
// there.
size_t Utf8Sequence(std::string_view text, size_t i, uint32_t* codePoint) {
    // Goes through uint8_t because char may be signed, and a byte such as 0xC3 would then compare
    // as a negative number.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80) return *codePoint = lead, 1;
    // Two-byte forms start at C2, since C0 and C1 could only spell values below 0x80; F4 is the
    // last lead byte that can stay within U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07u;
    else return 0;
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82 after the
        // second byte and 0x20AC, the euro sign, after the third.
        value = (value << 6) | (byte(i + k) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 has the right shape but yields 0, below the 0x800 that kLeast asks of three bytes,
    // so it is refused.
    if (value < kLeast[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    *codePoint = value;
    return length;
}

void AppendHex(std::string* out, const char* prefix, uint8_t byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%02X", prefix, byte);
    *out += hex;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = Utf8Sequence(text, i, &codePoint);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        // Only one byte is consumed here, even for a two-byte control: C2 85 writes \xC2, and the
        // next round finds that 85 starts no sequence and writes \x85. A line feed becomes \x0A,
        // so a message stays on one line.
        if (length == 0 || control) {
            AppendHex(&out, "\\x", static_cast<uint8_t>(text[i]));
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

void Say(const std::string& message) { std::fprintf(stderr, "cvthost: %s\n", Printable(message).c_str()); }

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = Utf8Sequence(text, i, &codePoint);
        const char c = text[i];
        if (length == 0 || codePoint < 0x20 || codePoint == 0x7F) {
            AppendHex(&out, "\\u00", static_cast<uint8_t>(c));
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out + "\"";
}

}  // namespace cvt::cli
