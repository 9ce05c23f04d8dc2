// Real delimited files that Debian packages ship (see tests/fixtures/import/README.md), read by
// the delimited import, give exactly the fields and records that Python's csv module finds.
// Where Python is not at hand (Windows), the rows are checked against the digest of the csv
// module's rows that the Linux run checks too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/digest.h"
#include "tests/import/import_harness.h"

namespace cvt::testing::import {
namespace {

using Row = std::vector<std::string>;

// The fields and records of an import's packets. Values go back to the file's bytes through
// the host's simple character model (set 0 below 0x80, 0x0100 + b above), line ends inside a
// field to LF and tabs to the tab byte; *bad is set at a value that has no byte.
std::vector<Row> RowsOfPackets(const std::vector<Packet>& packets, bool* bad) {
    std::vector<Row> rows;
    Row row;
    std::string field;
    bool pending = false;
    for (const Packet& p : packets) {
        if (p.code == 0x00) {
            for (uint16_t v : p.Values()) {
                if (v < 0x80) {
                    field += static_cast<char>(v);
                } else if (v >= 0x180 && v < 0x200) {
                    field += static_cast<char>(v - 0x100);
                } else if (v == 0xFF04) {
                    field += '\n';
                } else if (v == 0xFF08) {
                    field += '\t';
                } else {
                    *bad = true;
                }
            }
            pending = true;
        } else if (p.code == 0xDE && p.subcode == 0x31) {
            row.push_back(field);
            field.clear();
            pending = true;
        } else if (p.code == 0xDE && p.subcode == 0x34) {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            pending = false;
        } else if (p.code != 0x0A && p.code != 0x0C) {
            *bad = true;
        }
    }
    if (pending) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// Rows in the form csv_rows.py prints them: a line a row, each field 'x' and its bytes in hex.
std::string RowsText(const std::vector<Row>& rows) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            text += i == 0 ? "x" : " x";
            for (unsigned char c : row[i]) {
                text += kHex[c >> 4];
                text += kHex[c & 15];
            }
        }
        text += '\n';
    }
    return text;
}

#ifndef _WIN32
std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The rows that Python's csv module reads from the fixture.
std::vector<Row> RowsOfCsvModule(const std::string& fixture, const std::string& delimiter, const std::string& quote,
                                 bool* ran) {
    const std::string command = "python3 '" CVT_SOURCE_DIR "/tests/import/csv_rows.py' '" CVT_FIXTURE_DIR "/" +
                                fixture + "' '" + delimiter + "' '" + quote + "'";
    std::vector<Row> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return rows;
    std::string line;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        Row row;
        size_t start = 0;
        while (start < line.size()) {
            size_t end = line.find(' ', start);
            if (end == std::string::npos) end = line.size();
            row.push_back(Unhex(line.substr(start + 1, end - start - 1)));  // drop the 'x'
            start = end + 1;
        }
        rows.push_back(row);
        line.clear();
    }
    *ran = pclose(pipe) == 0;
    return rows;
}
#endif

struct RealFile {
    const char* fixture;
    std::string field;
    std::string record;
    std::string quote;
    size_t minimumRows;  // guards against a fixture or reader that yields next to nothing
    const char* rowsDigest;  // Digest of the csv module's rows in csv_rows.py's form
};

TEST(DelimitedRealFiles, FieldsAndRecordsAsACsvReaderFindsThem) {
    const RealFile files[] = {
        {"import/ieee-mam.csv", ",", "\r\n", "\"", 4000, "ff583ece5d8049cf"},
        {"import/distro-info-debian.csv", ",", "\n", "\"", 20, "c86dcef1da213dd9"},
        {"import/tzdata-iso3166.tab", "\t", "\n", "", 250, "81465e8d10737f18"},
        {"import/tzdata-zone1970.tab", "\t", "\n", "", 300, "e5d961d4e713040a"},
    };
    for (const RealFile& f : files) {
        TestHost th;
        th.host.SetDelimiters(f.field, f.record, f.quote, "");
        th.host.fromDir().codePage = 1252;
        th.SetInput(ReadFixture(f.fixture));
        const RunStatus status = th.Import(Plaincnv(), 163);
        EXPECT_EQ(status.process, kStatusEndOfInput) << f.fixture;
        EXPECT_EQ(status.close, 0) << f.fixture;

        bool bad = false;
        const std::vector<Row> ours = RowsOfPackets(th.packets(), &bad);
        EXPECT_FALSE(bad) << f.fixture << ": a packet or value that is not a field, record or byte";
        EXPECT_GE(ours.size(), f.minimumRows) << f.fixture;
        EXPECT_EQ(Digest(RowsText(ours)), f.rowsDigest) << f.fixture << ": not the csv module's rows";
#ifndef _WIN32
        bool ran = false;
        const std::vector<Row> theirs = RowsOfCsvModule(f.fixture, f.field, f.quote, &ran);
        ASSERT_TRUE(ran) << "python3 csv_rows.py failed for " << f.fixture;
        EXPECT_EQ(Digest(RowsText(theirs)), f.rowsDigest) << f.fixture << ": the digest of the csv module's rows";
        EXPECT_EQ(ours.size(), theirs.size()) << f.fixture;
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
            if (ours[i] == theirs[i]) continue;
            std::string a, b;
            for (const std::string& s : ours[i]) a += "[" + Escaped(s) + "]";
            for (const std::string& s : theirs[i]) b += "[" + Escaped(s) + "]";
            ADD_FAILURE() << f.fixture << " row " << i << "\n ours:   " << a << "\n theirs: " << b;
            break;
        }
#endif
    }
}

}  // namespace
}  // namespace cvt::testing::import
