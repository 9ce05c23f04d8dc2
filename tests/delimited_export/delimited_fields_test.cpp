// Delimited export (format 163): what a field holds comes back as it was. A tab stays a tab
// byte, a line end inside a field is written as the file's own line end when the record
// delimiter is LF or CR alone, and a field that begins with a line end keeps it.
#include <gtest/gtest.h>

#include "common/stream_codes.h"
#include "host/conversion.h"
#include "host/statuses.h"
#include "tests/csv_same_rows.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

using testing::Escaped;
using testing::Plaincnv;
using testing::TestHost;
using namespace stream;

const Packet kFE = Packet::Function(kDelimitedCode, kDelimitedFieldEndSub, {});
const Packet kRE = Packet::Function(kDelimitedCode, kDelimitedRecordEndSub, {});

Packet T(const std::string& text) { return Packet::Text(text); }
Packet V(const std::vector<uint16_t>& values) { return Packet::Text(values); }
Packet LeftTab(uint8_t data) { return Packet::Function(kTab, 0, {data}); }

struct FieldCase {
    const char* name;
    const char* fieldDelimiter;
    const char* recordDelimiter;
    std::vector<Packet> stream;
    std::string expected;
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class DelimitedField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DelimitedField, KeepsWhatTheFieldHolds) {
    const FieldCase& c = GetParam();
    TestHost t;
    t.host.SetDelimiters(c.fieldDelimiter, c.recordDelimiter, "\"", "");
    const RunStatus status = t.Export(Plaincnv(), 163, c.stream);
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(Escaped(t.Output()), Escaped(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Delimited, DelimitedField,
    ::testing::Values(
        // A tab, in a run or as a left tab function, is the tab byte and quotes the field, so
        // that a tab-separated file still reads it back as one field.
        FieldCase{"RunTab", ",", "\r\n", {V({'a', kRunTab, 'b'}), kRE}, "\"a\tb\"\r\n"},
        FieldCase{"RunTabInDigits", ",", "\r\n", {V({'1', kRunTab, '2'}), kFE, T("3"), kRE},
                  "\"1\t2\",3\r\n"},
        FieldCase{"RunTabEndsField", "\t", "\r\n", {V({'L', 't', 'd', kRunTab}), kFE, T("9"), kRE},
                  "\"Ltd\t\"\t9\r\n"},
        FieldCase{"LeftTab", ",", "\r\n", {T("a"), LeftTab(0x00), T("b"), kRE}, "\"a\tb\"\r\n"},
        FieldCase{"LeftTabDotLeader", ",", "\r\n", {T("a"), LeftTab(0x10), T("b"), kRE},
                  "\"a\tb\"\r\n"},
        FieldCase{"TabAfterLongText", ",", "\r\n",
                  {T(std::string(300, 'x')), V({kRunTab}), T("y"), kRE},
                  "\"" + std::string(300, 'x') + "\ty\"\r\n"},
        // A hard return inside a field: the record delimiter's byte when it is LF or CR alone,
        // CR LF otherwise.
        FieldCase{"LineEndWithLf", ",", "\n", {V({'a', kRunHardReturn, 'b'}), kFE, T("c"), kRE},
                  "\"a\nb\",\"c\"\n"},
        FieldCase{"LineEndWithCr", ",", "\r", {V({'a', kRunHardReturn, 'b'}), kRE}, "\"a\rb\"\r"},
        FieldCase{"LineEndWithCrLf", ",", "\r\n", {V({'a', kRunHardReturn, 'b'}), kRE},
                  "\"a\r\nb\"\r\n"},
        FieldCase{"LineEndWithOther", ",", ";", {V({'a', kRunHardReturn, 'b'}), kRE},
                  "\"a\r\nb\";"},
        FieldCase{"LineEndWithTwoLf", ",", "\n\n", {V({'a', kRunHardReturn, 'b'}), kRE},
                  "\"a\r\nb\"\n\n"},
        // A field that begins with a line end keeps it; the control code 0x0A that follows each
        // field end of the delimited import still writes nothing on an empty field.
        FieldCase{"FieldBeginsWithLineEnd", ",", "\r\n",
                  {V({kRunHardReturn, 'l', 'i', 'n', 'e'}), kRE}, "\"\r\nline\"\r\n"},
        FieldCase{"FieldBeginsWithLineEndLf", ",", "\n",
                  {T("a"), kFE, Packet::Code(kHardReturn), V({kRunHardReturn, '2'}), kRE},
                  "\"a\",\"\n2\"\n"},
        FieldCase{"ControlHardReturnOnEmptyField", ",", "\r\n",
                  {T("1"), kFE, Packet::Code(kHardReturn), T("2"), kRE}, "1,2\r\n"},
        FieldCase{"FieldOfLineEndOnly", ",", "\r\n", {V({kRunHardReturn}), kFE, T("b"), kRE},
                  "\"\r\n\",\"b\"\r\n"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The same rows come back through a delimited import and export: the excerpt of the IEEE
// registry has fields that end in a tab and fields that hold bare LF line ends.
struct RowsCase {
    const char* name;
    const char* toFieldDelimiter;
    const char* toRecordDelimiter;
    const char* lineEnd;  // what a line end inside a field becomes: crlf or lf
    const char* digest;   // Digest of the export
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class RegistryExcerpt : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RegistryExcerpt, ReadsBackAsTheSameRows) {
    const RowsCase& c = GetParam();
    const std::string original = testing::FixturePath("delimited_export/oui-excerpt.csv");
    TestHost importer;
    importer.host.SetDelimiters(",", "\r\n", "\"", "");
    importer.SetInput(testing::ReadFixture("delimited_export/oui-excerpt.csv"));
    importer.Import(Plaincnv(), 163);

    TestHost exporter;
    exporter.host.SetDelimiters(c.toFieldDelimiter, c.toRecordDelimiter, "\"", "");
    const RunStatus status = exporter.Export(Plaincnv(), 163, importer.packets());
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    const std::string exported = exporter.Output();
    EXPECT_NE(exported.find("Ltd\t\""), std::string::npos);
    testing::ExpectSameCsvRowsIn(original, exported, c.digest,
                                 {.exportedDelimiter = c.toFieldDelimiter, .lineEnd = c.lineEnd});
}

INSTANTIATE_TEST_SUITE_P(
    Delimited, RegistryExcerpt,
    ::testing::Values(RowsCase{"Csv", ",", "\r\n", "crlf", "c3bd916b9cf83f91"},
                      RowsCase{"CsvWithLf", ",", "\n", "lf", "d4b7c45906f4ddfb"},
                      RowsCase{"Tsv", "\t", "\r\n", "crlf", "fc14829741bdf682"}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// The whole registry that ieee-data installs, CSV to CSV in one chained pass: every row comes
// back, its tabs kept, its in-field line ends as the record delimiter writes them. The file
// changes with the package, so its export has no stored digest: Python's csv module reads it
// back on Linux, and on both platforms the import (whose rows are the csv module's on the
// fixtures) reads the export back to the very packets it read from the original.
TEST(RegistryCsv, WholeOuiRegistryReadsBackAsTheSameRows) {
    const std::string path = "/usr/share/ieee-data/oui.csv";
    CVT_SKIP_UNLESS_INSTALLED(path, "ieee-data");
    TestHost t;
    t.host.SetDelimiters(",", "\r\n", "\"", "");
    t.SetInput(testing::ReadFile(path));
    const ChainStatus status = RunChain(Plaincnv(), 163, Plaincnv(), 163, t.host);
    EXPECT_TRUE(IsNormalEnd(status.import.process));
    EXPECT_EQ(status.exportSide.process, 0);
    EXPECT_EQ(status.exportSide.close, 0);
    EXPECT_EQ(t.host.LiveBlocks(), 0u);
    testing::ExpectSameCsvRowsIn(path, t.Output(), nullptr);

    TestHost original, back;
    for (TestHost* reader : {&original, &back}) reader->host.SetDelimiters(",", "\r\n", "\"", "");
    original.SetInput(testing::ReadFile(path));
    back.SetInput(t.Output());
    EXPECT_TRUE(IsNormalEnd(original.Import(Plaincnv(), 163).process));
    EXPECT_TRUE(IsNormalEnd(back.Import(Plaincnv(), 163).process));
    ASSERT_EQ(back.packets().size(), original.packets().size());
    for (size_t i = 0; i < original.packets().size(); ++i) {
        ASSERT_TRUE(back.packets()[i] == original.packets()[i]) << "packet " << i << " differs";
    }
}

}  // namespace
}  // namespace cvt
