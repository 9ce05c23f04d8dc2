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
// kMaxRunValues values, as an import sends them; no packet loaded carries more data than the
// host's buffer takes, and no text run counts more values than its data holds.
#include "host/stream_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/stream_codes.h"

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
// The writer appends to one line buffer and formats by hand, so that a dump costs little more
// than the import that feeds it: no allocation per packet once the buffer has grown.

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& line, unsigned value, int digits) {
    line += "0x";
    for (int d = digits - 1; d >= 0; --d) line += kHexDigits[(value >> (4 * d)) & 0xF];
}

void AppendBytes(std::string& line, const uint8_t* bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        line += ' ';
        line += kHexDigits[bytes[i] >> 4];
        line += kHexDigits[bytes[i] & 0xF];
    }
}

// The name of a packet, or nullptr; where the table names a packet twice the last name holds.
const char* NameOfCode(uint8_t code, uint8_t subcode) {
    static const auto byCode = [] {
        std::array<std::vector<const CodeName*>, 256> table{};
        for (const CodeName& n : kCodeNames) table[n.code].push_back(&n);
        return table;
    }();
    const char* name = nullptr;
    for (const CodeName* n : byCode[code])
        if (n->subcode == subcode) name = n->name;
    return name;
}

const char* NameOfValue(uint16_t value) {
    const char* name = nullptr;
    for (const ValueName& n : kValueNames)
        if (n.value == value) name = n.name;
    return name;
}

// A text run: its count values, read from data (size bytes, zero beyond), then the bytes the
// buffer holds beyond the values.
void AppendText(std::string& line, uint8_t subcode, uint16_t count, const uint8_t* data, size_t size) {
    line += kTextHead;
    if (subcode != 0) {
        line += '/';
        AppendHex(line, subcode, 2);
    }
    bool inString = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t lo = 2 * i < size ? data[2 * i] : 0;
        const uint8_t hi = 2 * i + 1 < size ? data[2 * i + 1] : 0;
        const uint16_t v = static_cast<uint16_t>(lo | hi << 8);
        if (v >= 0x20 && v <= 0x7E) {
            if (!inString) line += " \"";
            inString = true;
            if (v == '"' || v == '\\') line += '\\';
            line += static_cast<char>(v);
            continue;
        }
        if (inString) line += '"';
        inString = false;
        line += ' ';
        if (const char* name = NameOfValue(v)) line += name;
        else AppendHex(line, v, 4);
    }
    if (inString) line += '"';
    if (size > 2u * count) {
        line += " extra";
        AppendBytes(line, data, 2u * count, size);
    }
}

// One packet's line, without its line end; size is the data's length without trailing zeros.
void AppendPacket(std::string& line, uint8_t code, uint8_t subcode, uint16_t count, const uint8_t* data,
                  size_t size) {
    if (code == kTextRun) return AppendText(line, subcode, count, data, size);
    if (const char* name = NameOfCode(code, subcode)) {
        line += name;
    } else {
        AppendHex(line, code, 2);
        if (subcode != 0 || code >= kFirstVariableLength) {
            line += '/';
            AppendHex(line, subcode, 2);
        }
    }
    if (count != 0) {
        line += " count=";
        line += std::to_string(count);
    }
    if (size != 0) {
        line += " data";
        AppendBytes(line, data, 0, size);
    }
}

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
    LineParser(std::string_view line, const IconvCharacterModel* model) : line_(line), model_(model) {}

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
    const IconvCharacterModel* model_;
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
    if (value == IconvCharacterModel::kReplacementValue && scalar != 0xFFFD)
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
    if (data->size() >= kPacketDataSize)
        return Fail(start_, "more data than a packet's " + std::to_string(kPacketDataSize) + "-byte buffer holds");
    data->push_back(static_cast<uint8_t>(v));
    return true;
}

// A text line as runs of at most kMaxRunValues values, each with the line's subcode; the extra
// bytes go behind the values of the last run, which must leave room for them.
bool LineParser::SplitRun(const Packet& head, const std::vector<uint16_t>& values, const std::vector<uint8_t>& extra,
                          size_t extraAt, std::vector<Packet>* packets) {
    size_t from = 0;
    do {
        const size_t n = std::min(values.size() - from, kMaxRunValues);
        const bool last = from + n == values.size();
        if (last && 2 * n + extra.size() > kPacketDataSize)
            return Fail(extraAt, "the extra bytes do not fit behind the run's values in a packet's " +
                                    std::to_string(kPacketDataSize) + "-byte buffer");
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
    std::string line;
    AppendPacket(line, packet.code, packet.subcode, packet.count, packet.data.data(), packet.data.size());
    return line;
}

std::string DumpStream(const std::vector<Packet>& packets) {
    std::string text;
    for (const Packet& p : packets) text += DumpPacket(p) + "\n";
    return text;
}

bool LoadStreamLine(std::string_view line, std::vector<Packet>* packets, std::string* error,
                    const IconvCharacterModel* model) {
    std::vector<Packet> loaded;
    if (!LineParser(line, model).Parse(&loaded, error)) return false;
    for (Packet& p : loaded) packets->push_back(std::move(p));
    return true;
}

bool LoadStream(std::string_view text, std::vector<Packet>* packets, std::string* error,
                const IconvCharacterModel* model) {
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
    line_.clear();
    AppendPacket(line_, packet.code, packet.subcode, packet.count, packet.data, DataExtent(packet));
    line_ += '\n';
    return out_->WriteBlock(reinterpret_cast<const uint8_t*>(line_.data()), line_.size());
}

}  // namespace cvt
