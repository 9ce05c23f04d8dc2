// The stream text form.
//
//   # a comment runs to the end of the line
//   justification data 00
//   text "Dear Sir," hard-return tab "Grüße\t" 0x0141
//   hard-return
//   0xD0/0x1F data 01 02
//
// A line is one packet. Its first word names the packet: "text" for a text run (with its subcode
// after a slash where it is not 0, "text/0x0F"), a name from the table below, or the code in hex
// with the subcode after a slash ("0x50", "0xD0/0x1F"). A text run lists its values: quoted
// strings, the names of the in-run values, or a value in hex with four digits. A string holds
// ASCII characters as themselves, other UTF-8 characters as the document page's values, and the
// escapes \t \r \n \f \v \xHH (the set-0 value of that byte), \\ and \". Other packets may carry
// "count=N" (a non-zero count) and "data" followed by their data bytes in hex; a text run whose
// buffer holds bytes beyond its values carries them after "extra". Trailing zero data bytes are
// left out. A text line longer than a packet's buffer holds is loaded as several runs of at most
// kMaxTextRunValues values, as an import sends them; no packet loaded carries more data than the
// host's buffer takes, and no text run counts more values than its data holds.
#include "host/stream_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/stream_codes.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace cvt {
namespace {

using namespace stream;

struct CodeName {
    uint8_t code;
    uint8_t subcode;
    const char* name;
};

// Named packets. A function whose code ignores the subcode is named with subcode 0.
constexpr CodeName kCodeNames[] = {
    {kHardReturn, 0, "hard-return"},
    {kControl0B, 0, "control-0b"},
    {kHardPage, 0, "hard-page"},
    {kSoftReturn, 0, "soft-return"},
    {kAlignmentEnd, 0, "alignment-end"},
    {kColumnModeOn, 0, "column-mode-on"},
    {kColumnModeOff, 0, "column-mode-off"},
    {kAlignmentEnd8F, 0, "alignment-end-8f"},
    {kSpaceFunction, 0, "space"},
    {kHyphen, 0, "hyphen"},
    {kHyphenAtLineEnd, 0, "hyphen-at-line-end"},
    {kHyphenAtLineEndAB, 0, "hyphen-at-line-end-ab"},
    {kSoftHyphen, 0, "soft-hyphen"},
    {kSoftHyphenAtLineEnd, 0, "soft-hyphen-at-line-end"},
    {kSoftHyphenAtLineEndAE, 0, "soft-hyphen-at-line-end-ae"},
    {kTab, 0, "tab"},
    {kIndent, 0, "indent"},
    {kAttributeOn, 0, "attribute-on"},
    {kAttributeOff, 0, "attribute-off"},
    {kIndentEnd, 0, "indent-end"},
    {kSpecialChar, 0, "special-char"},
    {kFormatCode, kMarginsSub, "margins"},
    {kFormatCode, kTabSetSub, "tab-set"},
    {kFormatCode, kJustificationSub, "justification"},
    {kFormatCode, kPageWidthSub, "page-width"},
    {kColumnsCode, kColumnsSub, "columns"},
    {kColumnsCode, kSkipBitsSub, "skip-next-delimiters"},
    {kCodeD8, kDateSub, "date"},
    {kCodeD8, kByte02Sub, "byte-02"},
    {kMergeCodeDC, kFieldEndSub, "field-end"},
    {kMergeCodeDC, kRecordEndSub, "record-end"},
    {kMergeCodeDC, kEndOfRecordsSub, "end-of-records"},
    {kMergeCodeDC, kPageEndSub, "page-end"},
    {kDelimitedCode, kDelimitedFieldEndSub, "delimited-field-end"},
    {kDelimitedCode, kDelimitedRecordEndSub, "delimited-record-end"},
    {kDelimitedCode, kSkipToRecordEndSub, "skip-to-record-end"},
    {kCodeFD, kLineSpacingSub, "line-spacing"},
};

struct ValueName {
    uint16_t value;
    const char* name;
};

constexpr ValueName kValueNames[] = {
    {kRunHardReturn, "hard-return"}, {kRunValue05, "ff05"}, {kRunHardPage, "hard-page"},
    {kRunSoftReturn, "soft-return"}, {kRunTab, "tab"},
};

constexpr char kTextHead[] = "text";

std::string Hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

// ---- Writing lines ----
//
// The writer formats by hand into a buffer that the caller has sized for the packet's longest
// line (LineBound), through a plain pointer: a dump costs little more than the import that
// feeds it, with no allocation and no capacity check per character.

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The most characters one value of a text run takes ("hard-return" and "soft-return" with their
// blank, or a quote, an escaped character and a closing quote around it), and one data byte.
constexpr size_t kMostPerValue = 12;
constexpr size_t kMostPerByte = 3;
// The head ("text/0x0F", a name, "0xD0/0x1F"), " count=65535", " data" or " extra", line end.
constexpr size_t kMostAroundData = 64;

// The longest line of a packet with count values and size data bytes.
size_t LineBound(uint16_t count, size_t size) {
    return kMostAroundData + kMostPerValue * count + kMostPerByte * size;
}

struct Name {
    const char* text;
    size_t size;
};

// The named packets by code, each code's names in table order.
struct CodeNames {
    struct Entry {
        uint8_t subcode = 0;
        Name name{nullptr, 0};
    };
    uint8_t size = 0;
    std::array<Entry, 6> entries{};
};

constexpr std::array<CodeNames, 256> NamesByCode() {
    std::array<CodeNames, 256> table{};
    for (const CodeName& n : kCodeNames) {
        CodeNames& c = table[n.code];
        c.entries[c.size++] = {n.subcode, {n.name, std::char_traits<char>::length(n.name)}};  // overflow: not constant
    }
    return table;
}

constexpr std::array<CodeNames, 256> kNamesByCode = NamesByCode();

// The name of a packet, or {nullptr, 0}; where the table names a packet twice the last name holds.
Name NameOfCode(uint8_t code, uint8_t subcode) {
    const CodeNames& c = kNamesByCode[code];
    Name name{nullptr, 0};
    for (uint8_t i = 0; i < c.size; ++i)
        if (c.entries[i].subcode == subcode) name = c.entries[i].name;
    return name;
}

// The names of in-run values by the low byte of 0xFF04-0xFF08, the only ones named.
Name NameOfValue(uint16_t value) {
    static const auto byLow = [] {
        std::array<Name, 8> table{};
        for (const ValueName& n : kValueNames) table[n.value - kRunHardReturn] = {n.name, std::strlen(n.name)};
        return table;
    }();
    static_assert(kRunTab - kRunHardReturn < 8);
    const unsigned at = static_cast<unsigned>(value) - kRunHardReturn;
    return at < byLow.size() ? byLow[at] : Name{nullptr, 0};
}

// Copies the values of data from value `from` on, 8 at a time, as characters to out while all 8
// are printable ASCII that a string holds as themselves (no quote, no backslash), up to value
// `to` (exclusive; every value below it lies whole in data). Returns the index of the first
// value not copied: the start of the first group of 8 that has another value, or of the last
// group short of 8.
#if defined(__i386__) || defined(__x86_64__)
__attribute__((target("sse2"))) size_t CopyPlainValuesSse2(const uint8_t* data, size_t from, size_t to, char* out) {
    const __m128i below = _mm_set1_epi16(0x20), above = _mm_set1_epi16(0x7E);
    const __m128i quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\');
    size_t i = from;
    while (i + 8 <= to) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * i));
        // Signed lanes: a value of 0x8000 and above is negative, below 0x20 too.
        const __m128i plain = _mm_andnot_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)),
            _mm_and_si128(_mm_cmpgt_epi16(v, _mm_sub_epi16(below, _mm_set1_epi16(1))),
                          _mm_cmplt_epi16(v, _mm_add_epi16(above, _mm_set1_epi16(1)))));
        if (_mm_movemask_epi8(plain) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        out += 8;
        i += 8;
    }
    return i;
}

bool HasSse2() {
    static const bool sse2 = __builtin_cpu_supports("sse2");
    return sse2;
}
#endif

class LineWriter {
public:
    explicit LineWriter(char* at) : at_(at) {}
    char* end() const { return at_; }

    void Put(char c) { *at_++ = c; }
    void Put(const char* text, size_t size) {
        std::memcpy(at_, text, size);
        at_ += size;
    }
    void Put(Name name) { Put(name.text, name.size); }
    void Hex2(unsigned value) {
        at_[0] = '0';
        at_[1] = 'x';
        at_[2] = kHexDigits[(value >> 4) & 0xF];
        at_[3] = kHexDigits[value & 0xF];
        at_ += 4;
    }
    void Hex4(unsigned value) {
        at_[0] = '0';
        at_[1] = 'x';
        at_[2] = kHexDigits[(value >> 12) & 0xF];
        at_[3] = kHexDigits[(value >> 8) & 0xF];
        at_[4] = kHexDigits[(value >> 4) & 0xF];
        at_[5] = kHexDigits[value & 0xF];
        at_ += 6;
    }
    void Decimal(unsigned value) {
        char digits[8];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) *at_++ = digits[--n];
    }
    void Bytes(const uint8_t* bytes, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            at_[0] = ' ';
            at_[1] = kHexDigits[bytes[i] >> 4];
            at_[2] = kHexDigits[bytes[i] & 0xF];
            at_ += 3;
        }
    }

    // A text run: its count values, read from data (size bytes, zero beyond), then the bytes
    // the buffer holds beyond the values.
    void Text(uint8_t subcode, uint16_t count, const uint8_t* data, size_t size) {
        Put(kTextHead, sizeof kTextHead - 1);
        if (subcode != 0) {
            Put('/');
            Hex2(subcode);
        }
        const size_t whole = std::min<size_t>(count, size / 2);  // values with both bytes in data
        // The value at i; past the data's last whole value only a low byte can remain.
        const auto value = [&](size_t i) -> uint16_t {
            if (i < whole) return static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
            return 2 * i < size ? data[2 * i] : 0;
        };
        const auto printable = [](uint16_t v) { return v >= 0x20 && v <= 0x7E; };
        size_t i = 0;
        while (i < count) {
            uint16_t v = value(i);
            if (printable(v)) {
                // A string of printable values, up to the next value that is not one.
                at_[0] = ' ';
                at_[1] = '"';
                at_ += 2;
                for (;;) {
#if defined(__i386__) || defined(__x86_64__)
                    if (i + 8 <= whole && HasSse2()) {
                        const size_t next = CopyPlainValuesSse2(data, i, whole, at_);
                        at_ += next - i;
                        i = next;
                        if (i == count) break;
                        v = value(i);
                        if (!printable(v)) break;
                    }
#endif
                    if (v == '"' || v == '\\') *at_++ = '\\';
                    *at_++ = static_cast<char>(v);
                    if (++i == count) break;
                    v = value(i);
                    if (!printable(v)) break;
                }
                *at_++ = '"';
                continue;
            }
            *at_++ = ' ';
            const Name name = NameOfValue(v);
            if (name.text != nullptr) Put(name);
            else Hex4(v);
            ++i;
        }
        if (size > 2u * count) {
            Put(" extra", 6);
            Bytes(data, 2u * count, size);
        }
    }

    // One packet's line, without its line end; size is the data's length without trailing zeros.
    void Packet(uint8_t code, uint8_t subcode, uint16_t count, const uint8_t* data, size_t size) {
        if (code == kTextRun) return Text(subcode, count, data, size);
        const Name name = NameOfCode(code, subcode);
        if (name.text != nullptr) {
            Put(name);
        } else {
            Hex2(code);
            if (subcode != 0 || code >= kFirstVariableLength) {
                Put('/');
                Hex2(subcode);
            }
        }
        if (count != 0) {
            Put(" count=", 7);
            Decimal(count);
        }
        if (size != 0) {
            Put(" data", 5);
            Bytes(data, 0, size);
        }
    }

private:
    char* at_;
};

// A word of the input as an error message shows it: in quotes, every byte outside printable
// ASCII as \xHH, so that no input byte reaches a terminal as it stands.
std::string Quoted(std::string_view word) {
    std::string shown = "\"";
    for (char c : word) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        }
    }
    return shown + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex digits only, between minDigits and maxDigits of them.
bool ParseDigits(std::string_view digits, size_t minDigits, size_t maxDigits, unsigned* value) {
    if (digits.size() < minDigits || digits.size() > maxDigits) return false;
    unsigned v = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

// "0x" and one or two hex digits: a code or subcode.
bool ParseCodeByte(std::string_view word, unsigned* value) {
    return word.size() >= 3 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') &&
           ParseDigits(word.substr(2), 1, 2, value);
}

// One line being parsed: the text, the place reached, and where the current word began (for
// the column of an error).
class LineParser {
public:
    LineParser(std::string_view line, const CodePageCharacterModel* model) : line_(line), model_(model) {}

    bool Parse(std::vector<Packet>* packets, std::string* error);

private:
    bool Fail(size_t offset, const std::string& why) {
        error_ = "column " + std::to_string(Column(offset)) + ": " + why;
        return false;
    }

    // Columns count characters from 1; a byte that is not a UTF-8 continuation starts one.
    size_t Column(size_t offset) const {
        size_t column = 1;
        for (size_t i = 0; i < offset && i < line_.size(); ++i)
            if ((static_cast<unsigned char>(line_[i]) & 0xC0) != 0x80) ++column;
        return column;
    }

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    // Moves to the next word; false at the end of the line or at a comment.
    bool NextWord() {
        while (at_ < line_.size() && IsBlank(line_[at_])) ++at_;
        start_ = at_;
        return at_ < line_.size() && line_[at_] != '#';
    }

    // A bare word: a run of non-blank characters up to a blank or a comment.
    std::string_view BareWord() {
        size_t end = at_;
        while (end < line_.size() && !IsBlank(line_[end]) && line_[end] != '#') ++end;
        const std::string_view word = line_.substr(at_, end - at_);
        at_ = end;
        return word;
    }

    bool ParseHead(std::string_view word, Packet* packet, bool* text);
    bool ParseString(std::vector<uint16_t>* values);
    bool ParseEscape(std::vector<uint16_t>* values);
    bool ParseCharacter(std::vector<uint16_t>* values);
    bool ParseTextItem(std::string_view word, std::vector<uint16_t>* values);
    bool ParseCount(std::string_view word, Packet* packet);
    bool ParseDataByte(std::string_view word, std::vector<uint8_t>* data);
    bool SplitRun(const Packet& head, const std::vector<uint16_t>& values, const std::vector<uint8_t>& extra,
                  size_t extraAt, std::vector<Packet>* packets);

    std::string_view line_;
    const CodePageCharacterModel* model_;
    size_t at_ = 0;     // next byte to read
    size_t start_ = 0;  // first byte of the current word
    std::string error_;
};

bool LineParser::ParseHead(std::string_view word, Packet* packet, bool* text) {
    for (const CodeName& n : kCodeNames) {
        if (word == n.name) {
            packet->code = n.code;
            packet->subcode = n.subcode;
            *text = false;
            return true;
        }
    }
    const size_t slash = word.find('/');
    const std::string_view code = word.substr(0, slash);
    unsigned value = 0, subcode = 0;
    if (code == kTextHead) value = kTextRun;
    else if (!ParseCodeByte(code, &value)) return Fail(start_, "unknown packet " + Quoted(word));
    if (slash != std::string_view::npos && !ParseCodeByte(word.substr(slash + 1), &subcode))
        return Fail(start_ + slash + 1, "bad subcode " + Quoted(word.substr(slash + 1)));
    packet->code = static_cast<uint8_t>(value);
    packet->subcode = static_cast<uint8_t>(subcode);
    *text = packet->code == kTextRun;
    return true;
}

// A quoted string, its values appended. at_ is on the opening quote.
bool LineParser::ParseString(std::vector<uint16_t>* values) {
    const size_t open = at_++;
    while (at_ < line_.size() && line_[at_] != '"') {
        const bool ok = line_[at_] == '\\' ? ParseEscape(values) : ParseCharacter(values);
        if (!ok) return false;
    }
    if (at_ >= line_.size()) return Fail(open, "unterminated string");
    ++at_;
    return true;
}

// The escapes that cvthost's options take, and \" for a quote: each is one set-0 value.
bool LineParser::ParseEscape(std::vector<uint16_t>* values) {
    const size_t backslash = at_++;
    if (at_ >= line_.size()) return Fail(backslash, "unterminated string");
    const char c = line_[at_++];
    switch (c) {
    case 't': values->push_back('\t'); return true;
    case 'r': values->push_back('\r'); return true;
    case 'n': values->push_back('\n'); return true;
    case 'f': values->push_back('\f'); return true;
    case 'v': values->push_back('\v'); return true;
    case '\\': values->push_back('\\'); return true;
    case '"': values->push_back('"'); return true;
    case 'x': {
        unsigned v = 0;
        if (line_.size() - at_ < 2 || !ParseDigits(line_.substr(at_, 2), 2, 2, &v))
            return Fail(backslash, "\\x needs two hexadecimal digits");
        at_ += 2;
        values->push_back(static_cast<uint16_t>(v));
        return true;
    }
    default: break;
    }
    return Fail(backslash, "unknown escape " + Quoted(line_.substr(backslash, 2)) + " (known: \\t \\r \\n \\f \\v \\\\ \\\" \\xHH)");
}

// One UTF-8 character of a string: ASCII as itself, any other through the document page.
bool LineParser::ParseCharacter(std::vector<uint16_t>* values) {
    const size_t first = at_;
    const unsigned char lead = static_cast<unsigned char>(line_[at_++]);
    if (lead < 0x20 || lead == 0x7F)
        return Fail(first, "control character " + Hex(lead, 2) + " in a string; write it as an escape");
    if (lead < 0x80) {
        values->push_back(lead);
        return true;
    }
    size_t length = 0;
    uint32_t scalar = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, scalar = lead & 0x1Fu, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, scalar = lead & 0x0Fu, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, scalar = lead & 0x07u, least = 0x10000;
    for (size_t i = 1; i < length; ++i, ++at_) {
        if (at_ >= line_.size() || (static_cast<unsigned char>(line_[at_]) & 0xC0) != 0x80) {
            length = 0;
            break;
        }
        scalar = scalar << 6 | (static_cast<unsigned char>(line_[at_]) & 0x3Fu);
    }
    if (length == 0 || scalar < least || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        return Fail(first, "invalid UTF-8 in a string");
    char shown[16];
    std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(scalar));
    if (model_ == nullptr) return Fail(first, "the character " + std::string(shown) + " needs a document page; write its value in hex");
    const uint16_t value = model_->UnicodeToValue(scalar);
    if (value == CodePageCharacterModel::kReplacementValue && scalar != 0xFFFD)
        return Fail(first, "the character " + std::string(shown) + " has no value in the document page");
    values->push_back(value);
    return true;
}

// A bare item of a text run: an in-run value by name, or a value in four hex digits.
bool LineParser::ParseTextItem(std::string_view word, std::vector<uint16_t>* values) {
    for (const ValueName& n : kValueNames) {
        if (word == n.name) {
            values->push_back(n.value);
            return true;
        }
    }
    unsigned v = 0;
    if (word.size() != 6 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X') ||
        !ParseDigits(word.substr(2), 4, 4, &v))
        return Fail(start_, "bad text value " + Quoted(word) + " (a value is 0x and four hex digits)");
    values->push_back(static_cast<uint16_t>(v));
    return true;
}

bool LineParser::ParseCount(std::string_view word, Packet* packet) {
    const std::string_view digits = word.substr(6);
    unsigned long n = 0;
    bool ok = !digits.empty() && digits.size() <= 5;
    for (char c : digits) {
        ok = ok && c >= '0' && c <= '9';
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!ok || n > 0xFFFF) return Fail(start_, "bad count " + Quoted(word));
    packet->count = static_cast<uint16_t>(n);
    return true;
}

bool LineParser::ParseDataByte(std::string_view word, std::vector<uint8_t>* data) {
    unsigned v = 0;
    if (!ParseDigits(word, 2, 2, &v)) return Fail(start_, "bad data byte " + Quoted(word));
    if (data->size() >= kPacketDataBytes)
        return Fail(start_, "more data than a packet's " + std::to_string(kPacketDataBytes) + "-byte buffer holds");
    data->push_back(static_cast<uint8_t>(v));
    return true;
}

// A text line as runs of at most kMaxTextRunValues values, each with the line's subcode; the extra
// bytes go behind the values of the last run, which must leave room for them.
bool LineParser::SplitRun(const Packet& head, const std::vector<uint16_t>& values, const std::vector<uint8_t>& extra,
                          size_t extraAt, std::vector<Packet>* packets) {
    size_t from = 0;
    do {
        const size_t n = std::min<size_t>(values.size() - from, kMaxTextRunValues);
        const bool last = from + n == values.size();
        if (last && 2 * n + extra.size() > kPacketDataBytes)
            return Fail(extraAt, "the extra bytes do not fit behind the run's values in a packet's " +
                                    std::to_string(kPacketDataBytes) + "-byte buffer");
        Packet run = Packet::Text(std::vector<uint16_t>(values.begin() + static_cast<std::ptrdiff_t>(from),
                                                        values.begin() + static_cast<std::ptrdiff_t>(from + n)));
        run.subcode = head.subcode;
        if (last && !extra.empty()) {
            run.data.resize(2 * n, 0);
            run.data.insert(run.data.end(), extra.begin(), extra.end());
            run.Trim();
        }
        packets->push_back(std::move(run));
        from += n;
    } while (from < values.size());
    return true;
}

bool LineParser::Parse(std::vector<Packet>* packets, std::string* error) {
    // Editors may begin a UTF-8 file with a byte order mark: it is no part of the first word.
    if (line_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    if (!NextWord()) return true;
    Packet packet;
    bool text = false;
    if (line_[at_] == '"' || !ParseHead(BareWord(), &packet, &text)) {
        if (error_.empty()) Fail(start_, "a line begins with the packet's name, not a string");
        *error = error_;
        return false;
    }
    std::vector<uint16_t> values;
    std::vector<uint8_t> data;
    bool inData = false;
    size_t dataAt = 0;
    bool ok = true;
    while (ok && NextWord()) {
        if (inData) {
            ok = ParseDataByte(BareWord(), &data);
        } else if (text && line_[at_] == '"') {
            ok = ParseString(&values);
        } else {
            const std::string_view word = BareWord();
            if (word == (text ? "extra" : "data")) inData = true, dataAt = start_;
            else if (!text && word.rfind("count=", 0) == 0) ok = ParseCount(word, &packet);
            else if (text) ok = ParseTextItem(word, &values);
            else ok = Fail(start_, "expected data or count=N, found " + Quoted(word));
        }
    }
    if (ok && text) ok = SplitRun(packet, values, data, dataAt, packets);
    if (!ok) {
        *error = error_;
        return false;
    }
    if (!text) {
        packet.data = std::move(data);
        packet.Trim();
        packets->push_back(std::move(packet));
    }
    return true;
}

}  // namespace

std::string DumpPacket(const Packet& packet) {
    std::string line(LineBound(packet.count, packet.data.size()), '\0');
    LineWriter writer(line.data());
    writer.Packet(packet.code, packet.subcode, packet.count, packet.data.data(), packet.data.size());
    line.resize(static_cast<size_t>(writer.end() - line.data()));
    return line;
}

std::string DumpStream(const std::vector<Packet>& packets) {
    std::string text;
    for (const Packet& p : packets) text += DumpPacket(p) + "\n";
    return text;
}

bool LoadStreamLine(std::string_view line, std::vector<Packet>* packets, std::string* error,
                    const CodePageCharacterModel* model) {
    std::vector<Packet> loaded;
    if (!LineParser(line, model).Parse(&loaded, error)) return false;
    for (Packet& p : loaded) packets->push_back(std::move(p));
    return true;
}

bool LoadStream(std::string_view text, std::vector<Packet>* packets, std::string* error,
                const CodePageCharacterModel* model) {
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        std::string why;
        if (!LoadStreamLine(line, packets, &why, model)) {
            *error = "line " + std::to_string(lineNumber) + ", " + why;
            return false;
        }
    }
    return true;
}

uint16_t DumpSink::Put(CvtContext* ctx) {
    const CvtPacket& packet = *ctx->packet;
    const size_t size = extent_.Measure(packet);
    const size_t bound = LineBound(packet.count, size) + 1;
    if (block_.size() - used_ < bound) {
        if (const uint16_t status = Finish()) return status;
        if (block_.size() < bound) block_.resize(bound);  // a count beyond the buffer's values
    }
    LineWriter writer(block_.data() + used_);
    writer.Packet(packet.code, packet.subcode, packet.count, packet.data, size);
    writer.Put('\n');
    used_ = static_cast<size_t>(writer.end() - block_.data());
    return 0;
}

uint16_t DumpSink::Finish() {
    const uint16_t status = out_->WriteBlock(reinterpret_cast<const uint8_t*>(block_.data()), used_);
    used_ = 0;
    return status;
}

}  // namespace cvt
