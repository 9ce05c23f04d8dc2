// Real CSV files, imported as delimited text and exported as delimited text, read back by
// Python's csv module (tests/csv_same_rows.py) to the rows of the originals; on Windows the
// exports are held to the digests of the bytes that the csv module accepted.
#include <gtest/gtest.h>

#include "host/conversion.h"
#include "tests/csv_same_rows.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

using testing::ExpectSameCsvRowsIn;
using testing::FixturePath;
using testing::Plaincnv;
using testing::ReadFixture;
using testing::TestHost;

struct CsvFile {
    const char* name;
    const char* fixture;          // below tests/fixtures/delimited_export
    const char* recordDelimiter;  // the file's own line end
    const char* csvDigest;        // Digest of its export as CSV
    const char* tsvDigest;        // and as tab-separated text
};

// The fixture's path and what a line end inside one of its fields becomes in its export.
std::string FixtureOf(const CsvFile& file) { return FixturePath(std::string("delimited_export/") + file.fixture); }
const char* LineEndOf(const CsvFile& file) { return std::string(file.recordDelimiter) == "\n" ? "lf" : "crlf"; }

class RealCsv : public ::testing::TestWithParam<CsvFile> {};

TEST_P(RealCsv, ReadsBackAsTheSameRows) {
    const CsvFile& file = GetParam();
    TestHost t;
    t.host.SetDelimiters(",", file.recordDelimiter, "\"", "");
    t.SetInput(ReadFixture(std::string("delimited_export/") + file.fixture));
    const ChainStatus status = RunChain(Plaincnv(), 163, Plaincnv(), 163, t.host);
    EXPECT_EQ(status.exportSide.init, 0);
    EXPECT_EQ(status.exportSide.process, 0);
    EXPECT_EQ(status.exportSide.close, 0);
    EXPECT_EQ(t.host.LiveBlocks(), 0u);
    ExpectSameCsvRowsIn(FixtureOf(file), t.Output(), file.csvDigest, {.lineEnd = LineEndOf(file)});
}

TEST_P(RealCsv, ReadsBackAsTheSameTabSeparatedRows) {
    const CsvFile& file = GetParam();
    TestHost importer;
    importer.host.SetDelimiters(",", file.recordDelimiter, "\"", "");
    importer.SetInput(ReadFixture(std::string("delimited_export/") + file.fixture));
    importer.Import(Plaincnv(), 163);

    TestHost exporter;
    exporter.host.SetDelimiters("\t", file.recordDelimiter, "\"", "");
    const RunStatus status = exporter.Export(Plaincnv(), 163, importer.packets());
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    ExpectSameCsvRowsIn(FixtureOf(file), exporter.Output(), file.tsvDigest,
                        {.exportedDelimiter = "\t", .lineEnd = LineEndOf(file)});
}

INSTANTIATE_TEST_SUITE_P(Export, RealCsv,
                         ::testing::Values(CsvFile{"debian", "debian.csv", "\n", "d5936981ff7ba24b",
                                                   "e169652c8424c631"},
                                           CsvFile{"mam", "mam-excerpt.csv", "\r\n", "efdbc386e9697efd",
                                                   "d6aef2aff0e7c49c"}),
                         [](const ::testing::TestParamInfo<CsvFile>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace cvt
