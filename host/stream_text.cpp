// The stream text form.
//
//   # a comment runs to the end of the line
//   justification data 00
//   text "Dear Sir," hard-return tab "x" 0x0141
//   hard-return
//   0xD0/0x1F data 01 02
//
// A line is one packet. Its first word names the packet: "text" for a text run, a name from
// the table below, or the code in hex with the subcode after a slash ("0x50", "0xD0/0x1F").
// A text run lists its values: quoted strings of set-0 characters 0x20-0x7E (\" and \\ inside),
// the names of the in-run values, or a value in hex. Other packets may carry "count=N" (a
// non-zero count) and "data" followed by their data bytes in hex; a text run whose buffer holds
// bytes beyond its values carries them after "extra". Trailing zero data bytes are left out.
#include "host/stream_text.h"

#include <cstdio>
#include <cstring>

#include "common/stream_codes.h"

namespace cvt {
namespace {

struct CodeName {
    uint8_t code;
    uint8_t subcode;
    const char* name;
};

// Named packets. A function whose code ignores the subcode is named with subcode 0.
constexpr CodeName kCodeNames[] = {
    {0x0A, 0, "hard-return"},
    {0x0B, 0, "control-0b"},
    {0x0C, 0, "hard-page"},
    {0x0D, 0, "soft-return"},
    {0x83, 0, "alignment-end"},
    {0x87, 0, "column-mode-on"},
    {0x88, 0, "column-mode-off"},
    {0x8F, 0, "alignment-end-8f"},
    {0xA0, 0, "space"},
    {0xA9, 0, "hyphen"},
    {0xAA, 0, "hyphen-at-line-end"},
    {0xAB, 0, "hyphen-at-line-end-ab"},
    {0xAC, 0, "soft-hyphen"},
    {0xAD, 0, "soft-hyphen-at-line-end"},
    {0xAE, 0, "soft-hyphen-at-line-end-ae"},
    {0xC1, 0, "tab"},
    {0xC2, 0, "indent"},
    {0xC3, 0, "attribute-on"},
    {0xC4, 0, "attribute-off"},
    {0xC6, 0, "indent-end"},
    {0xC7, 0, "special-char"},
    {0xD0, 0x01, "margins"},
    {0xD0, 0x04, "tab-set"},
    {0xD0, 0x06, "justification"},
    {0xD0, 0x0B, "page-width"},
    {0xD2, 0x01, "columns"},
    {0xD2, 0x0B, "skip-next-delimiters"},
    {0xD8, 0x00, "date"},
    {0xD8, 0x03, "byte-02"},
    {0xDC, 0x00, "field-end"},
    {0xDC, 0x01, "record-end"},
    {0xDC, 0x02, "end-of-records"},
    {0xDC, 0x03, "page-end"},
    {0xDE, 0x31, "delimited-field-end"},
    {0xDE, 0x34, "delimited-record-end"},
    {0xDE, 0x62, "skip-to-record-end"},
    {0xFD, 0x01, "line-spacing"},
};

struct ValueName {
    uint16_t value;
    const char* name;
};

constexpr ValueName kValueNames[] = {
    {stream::kRunHardReturn, "hard-return"}, {stream::kRunValue05, "ff05"},
    {stream::kRunHardPage, "hard-page"},     {stream::kRunSoftReturn, "soft-return"},
    {stream::kRunTab, "tab"},
};

std::string Hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

void AppendBytes(std::string& line, const std::vector<uint8_t>& bytes, size_t from) {
    char buffer[4];
    for (size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, " %02X", bytes[i]);
        line += buffer;
    }
}

std::string DumpText(const Packet& packet) {
    std::string line = "text";
    bool inString = false;
    for (uint16_t v : packet.Values()) {
        if (v >= 0x20 && v <= 0x7E) {
            if (!inString) line += " \"";
            inString = true;
            if (v == '"' || v == '\\') line += '\\';
            line += static_cast<char>(v);
            continue;
        }
        if (inString) line += '"';
        inString = false;
        const char* name = nullptr;
        for (const ValueName& n : kValueNames)
            if (n.value == v) name = n.name;
        line += ' ';
        line += name != nullptr ? std::string(name) : Hex(v, 4);
    }
    if (inString) line += '"';
    if (packet.data.size() > 2u * packet.count) {
        line += " extra";
        AppendBytes(line, packet.data, 2u * packet.count);
    }
    return line;
}

// Reads the next word of a line: a quoted string (returned with its quotes, escapes undone) or
// a run of non-blank characters. Stops at a comment.
bool NextWord(std::string_view& rest, std::string* word, std::string* error) {
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r')) rest.remove_prefix(1);
    if (rest.empty() || rest[0] == '#') return false;
    word->clear();
    if (rest[0] == '"') {
        *word = "\"";
        size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
            *word += rest[i];
        }
        if (i >= rest.size()) {
            *error = "unterminated string";
            return false;
        }
        rest.remove_prefix(i + 1);
        return true;
    }
    size_t i = 0;
    while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t' && rest[i] != '\r' && rest[i] != '#') ++i;
    *word = std::string(rest.substr(0, i));
    rest.remove_prefix(i);
    return true;
}

bool ParseHex(const std::string& word, unsigned limit, unsigned* value, bool prefixed) {
    std::string digits = word;
    if (prefixed) {
        if (digits.size() < 3 || digits[0] != '0' || (digits[1] != 'x' && digits[1] != 'X')) return false;
        digits = digits.substr(2);
    }
    if (digits.empty() || digits.size() > 4) return false;
    unsigned v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    if (v > limit) return false;
    *value = v;
    return true;
}

bool ParseHead(const std::string& word, Packet* packet) {
    for (const CodeName& n : kCodeNames) {
        if (word == n.name) {
            packet->code = n.code;
            packet->subcode = n.subcode;
            return true;
        }
    }
    const size_t slash = word.find('/');
    unsigned code, subcode = 0;
    if (!ParseHex(word.substr(0, slash), 0xFF, &code, true)) return false;
    if (slash != std::string::npos && !ParseHex(word.substr(slash + 1), 0xFF, &subcode, true)) return false;
    packet->code = static_cast<uint8_t>(code);
    packet->subcode = static_cast<uint8_t>(subcode);
    return true;
}

bool ParseLine(std::string_view line, Packet* packet, bool* empty, std::string* error) {
    std::string word;
    *empty = false;
    if (!NextWord(line, &word, error)) {
        *empty = error->empty();
        return error->empty();
    }
    *packet = Packet{};
    std::vector<uint16_t> values;
    const bool text = word == "text";
    if (!text && !ParseHead(word, packet)) {
        *error = "unknown packet \"" + word + "\"";
        return false;
    }
    bool inData = false;
    std::vector<uint8_t> data;
    while (NextWord(line, &word, error)) {
        unsigned v;
        if (inData) {
            if (!ParseHex(word, 0xFF, &v, false) || word.size() != 2) {
                *error = "bad data byte \"" + word + "\"";
                return false;
            }
            data.push_back(static_cast<uint8_t>(v));
        } else if (word == (text ? "extra" : "data")) {
            inData = true;
        } else if (!text && word.rfind("count=", 0) == 0) {
            const std::string digits = word.substr(6);
            if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(digits) > 0xFFFF) {
                *error = "bad count \"" + word + "\"";
                return false;
            }
            packet->count = static_cast<uint16_t>(std::stoul(digits));
        } else if (text && word[0] == '"') {
            for (size_t i = 1; i < word.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(word[i]);
                if (c < 0x20 || c > 0x7E) {
                    *error = "strings hold characters 0x20-0x7E only; write others in hex";
                    return false;
                }
                values.push_back(c);
            }
        } else if (text) {
            const char* known = nullptr;
            for (const ValueName& n : kValueNames)
                if (word == n.name) {
                    known = n.name;
                    values.push_back(n.value);
                }
            if (known == nullptr) {
                if (!ParseHex(word, 0xFFFF, &v, true)) {
                    *error = "bad text value \"" + word + "\"";
                    return false;
                }
                values.push_back(static_cast<uint16_t>(v));
            }
        } else {
            *error = "expected data or count=N, found \"" + word + "\"";
            return false;
        }
    }
    if (!error->empty()) return false;
    if (text) {
        *packet = Packet::Text(values);
        std::vector<uint8_t> all(2 * values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            all[2 * i] = static_cast<uint8_t>(values[i] & 0xFF);
            all[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
        }
        if (!data.empty()) all.insert(all.end(), data.begin(), data.end());
        packet->data = all;
    } else {
        packet->data = data;
    }
    packet->Trim();
    return true;
}

}  // namespace

std::string DumpPacket(const Packet& packet) {
    if (packet.code == stream::kTextRun) return DumpText(packet);
    std::string line;
    for (const CodeName& n : kCodeNames)
        if (n.code == packet.code && n.subcode == packet.subcode) line = n.name;
    if (line.empty())
        line = packet.subcode == 0 && packet.code < stream::kFirstVariableLength
                   ? Hex(packet.code, 2)
                   : Hex(packet.code, 2) + "/" + Hex(packet.subcode, 2);
    if (packet.count != 0) line += " count=" + std::to_string(packet.count);
    if (!packet.data.empty()) {
        line += " data";
        AppendBytes(line, packet.data, 0);
    }
    return line;
}

std::string DumpStream(const std::vector<Packet>& packets) {
    std::string text;
    for (const Packet& p : packets) text += DumpPacket(p) + "\n";
    return text;
}

bool LoadStream(std::string_view text, std::vector<Packet>* packets, std::string* error) {
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        std::string why;
        if (!LoadStreamLine(line, packets, &why)) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
    }
    return true;
}

bool LoadStreamLine(std::string_view line, std::vector<Packet>* packets, std::string* error) {
    Packet packet;
    bool empty;
    error->clear();
    if (!ParseLine(line, &packet, &empty, error)) return false;
    if (!empty) packets->push_back(std::move(packet));
    return true;
}

uint16_t DumpSink::Put(CvtContext* ctx) {
    const std::string line = DumpPacket(CapturePacket(*ctx->packet)) + "\n";
    for (char c : line)
        if (uint16_t status = out_->WriteByte(static_cast<uint8_t>(c))) return status;
    return 0;
}

}  // namespace cvt
