// Packet builders and a runner for the layout and settings tests: a case is a list of packets
// in and the exact output bytes out. Expected text writes "{n}" for n spaces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plaincnv/state_blocks.h"
#include "host/packet.h"
#include "tests/test_host.h"

namespace cvt::testing::layout {

inline void AppendU16(std::vector<uint8_t>& data, uint16_t value) {
    data.push_back(static_cast<uint8_t>(value & 0xFF));
    data.push_back(static_cast<uint8_t>(value >> 8));
}

inline Packet T(const std::string& ascii) { return Packet::Text(ascii); }
inline Packet Values(const std::vector<uint16_t>& values) { return Packet::Text(values); }
inline Packet C(uint8_t code) { return Packet::Code(code); }
inline Packet Fn(uint8_t code, uint8_t subcode, std::vector<uint8_t> data = {}) {
    return Packet::Function(code, subcode, std::move(data));
}

inline Packet HardReturn() { return C(0x0A); }
inline Packet SoftReturn() { return C(0x0D); }
inline Packet HardPage() { return C(0x0C); }
inline Packet AlignmentEnd() { return C(0x83); }
inline Packet Tab(uint8_t b) { return Fn(0xC1, 0, {b}); }
inline Packet Indent() { return Fn(0xC2, 0); }
inline Packet IndentEnd() { return Fn(0xC6, 0); }

inline Packet SpecialChar(uint8_t flags, uint16_t first, uint16_t second) {
    std::vector<uint8_t> data{flags};
    AppendU16(data, first);
    AppendU16(data, second);
    return Fn(0xC7, 0, data);
}

inline Packet Margins(uint16_t left, uint16_t right) {
    std::vector<uint8_t> data;
    AppendU16(data, left);
    AppendU16(data, right);
    return Fn(0xD0, 0x01, data);
}

inline Packet Justify(uint8_t value) { return Fn(0xD0, 0x06, {value}); }

inline Packet PageWidth(uint16_t units) {
    std::vector<uint8_t> data{0, 0};
    AppendU16(data, units);
    return Fn(0xD0, 0x0B, data);
}

// A tab set of the given positions; the entries behind them are empty (0xFFFF).
inline Packet TabSet(const std::vector<uint16_t>& positions, uint16_t rule) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 40; ++i) AppendU16(data, i < positions.size() ? positions[i] : 0xFFFF);
    data.resize(100);
    AppendU16(data, rule);
    return Fn(0xD0, 0x04, data);
}

// Tab stops at the given distances from the text's left edge, in 1/1200 inch: a tab set in
// positions from the page edge (rule B) under the default margins, whose left margin is 10
// columns that are never written.
inline Packet TabStopsAt(const std::vector<uint16_t>& stops) {
    std::vector<uint16_t> positions;
    for (uint16_t stop : stops) positions.push_back(static_cast<uint16_t>(stop + 10 * 120));
    return TabSet(positions, 0);
}

inline Packet Columns(uint8_t value) { return Fn(0xD2, 0x01, {value}); }
inline Packet ColumnModeOn() { return C(0x87); }

// The left margin beyond the 10 columns never written, with the default right margin.
inline Packet LeftMargin(uint16_t columns) {
    return Margins(static_cast<uint16_t>((10 + columns) * 120), 10 * 120);
}

// A suppressed region: the first 0xD5 opens it, the same packet again closes it.
inline Packet Suppression() { return Fn(0xD5, 0x00); }

inline Packet LineSpacing(uint16_t value) {
    std::vector<uint8_t> data{0, 0};
    AppendU16(data, value);
    return Fn(0xFD, 0x01, data);
}

// Line ends per hard return: the spacing in units of 200.
inline Packet LineEndsPerReturn(uint8_t count) { return LineSpacing(static_cast<uint16_t>(200 * count)); }

// A string function: character values at a data offset, ended by a zero value.
inline Packet ValueString(uint8_t code, uint8_t subcode, size_t offset, const std::u16string& values) {
    std::vector<uint8_t> data(offset, 0);
    for (char16_t v : values) AppendU16(data, v);
    return Fn(code, subcode, data);
}

inline std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Expands "{n}" to n spaces.
inline std::string Expand(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            const size_t close = text.find('}', i);
            out += Spaces(std::stoi(text.substr(i + 1, close - i - 1)));
            i = close;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline std::vector<Packet> Join(std::initializer_list<std::vector<Packet>> parts) {
    std::vector<Packet> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct OutputCase {
    const char* name;
    std::vector<Packet> packets;
    std::string expected;  // "{n}" stands for n spaces
    uint16_t format = 160;
};

// Exports the packets through the whole conversion (init, Process per packet, Close).
inline std::string ExportBytes(uint16_t format, const std::vector<Packet>& packets, RunStatus* status = nullptr) {
    TestHost test;
    const RunStatus run = test.Export(Plaincnv(), format, packets);
    if (status != nullptr) *status = run;
    return test.Output();
}

// Runs every case and compares its output byte for byte.
inline void ExpectOutputs(const std::vector<OutputCase>& cases) {
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunStatus status;
        const std::string out = ExportBytes(c.format, c.packets, &status);
        EXPECT_EQ(Escaped(out), Escaped(Expand(c.expected)));
        EXPECT_EQ(status.process, 0);
    }
}

}  // namespace cvt::testing::layout
