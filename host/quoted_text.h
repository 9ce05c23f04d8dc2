// Stepping over the quoted stretches of delimited text, for the finders that look at an input's
// first block before the import reads it (the record and field delimiters, stray quotes, other
// line ends): text of any character type, bytes or decoded characters.
#pragma once

#include <string>
#include <string_view>

namespace cvt {

// A delimiter or quote string as text of the character type searched: each byte one character.
template <typename Char>
std::basic_string<Char> WidenBytes(const std::string& bytes) {
    std::basic_string<Char> wide;
    for (unsigned char c : bytes) wide.push_back(static_cast<Char>(c));
    return wide;
}

// True when the string s (not empty) begins at text[i]; its first character tested first, as
// most places hold none. Always inlined: the finders call it at every character of a MiB.
template <typename Char>
[[gnu::always_inline]] inline bool BeginsAt(std::basic_string_view<Char> text, size_t i, const std::basic_string<Char>& s) {
    return text[i] == s[0] && text.compare(i, s.size(), s) == 0;
}

// Whether the scan is inside a quoted stretch. Step(text, i) at each position: when a quote
// begins there it opens or closes a stretch, i moves to the quote's last character and the
// answer is true, so the caller goes on to the next position.
template <typename Char>
class QuotedStretches {
public:
    explicit QuotedStretches(const std::string& quote) : quote_(WidenBytes<Char>(quote)) {}

    [[gnu::always_inline]] bool QuoteAt(std::basic_string_view<Char> text, size_t i) const {
        return !quote_.empty() && BeginsAt(text, i, quote_);
    }

    [[gnu::always_inline]] bool Step(std::basic_string_view<Char> text, size_t& i) {
        if (!QuoteAt(text, i)) return false;
        quoted_ = !quoted_;
        i += quote_.size() - 1;
        return true;
    }

    bool quoted() const { return quoted_; }
    const std::basic_string<Char>& quote() const { return quote_; }

private:
    std::basic_string<Char> quote_;
    bool quoted_ = false;
};

}  // namespace cvt
