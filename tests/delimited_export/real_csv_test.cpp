// Real CSV files, imported as delimited text and exported as delimited text, read back by
// Python's csv module (csv_rows.py beside this file) to the rows of the originals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/conversion.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

using testing::Plaincnv;
using testing::ReadFixture;
using testing::TestHost;

struct CsvFile {
    const char* name;
    const char* fixture;          // below tests/fixtures/delimited_export
    const char* recordDelimiter;  // the file's own line end
};

std::string FixturePath(const CsvFile& file) {
    return std::string(CVT_FIXTURE_DIR) + "/delimited_export/" + file.fixture;
}

// Writes the exported bytes to a file and has the csv reader compare its rows with those of
// the original.
void ExpectSameRows(const CsvFile& file, const std::string& exported, const char* delimiter) {
    const std::string path = ::testing::TempDir() + "/delimited_export_" + file.name +
                             (delimiter[0] == '\t' ? ".tsv" : ".csv");
    {
        std::ofstream out(path, std::ios::binary);
        out << exported;
    }
    const std::string command = std::string("python3 ") + CVT_SOURCE_DIR +
                                "/tests/delimited_export/csv_rows.py '" + FixturePath(file) + "' '" +
                                path + "' ',' '" + delimiter + "' " +
                                (std::string(file.recordDelimiter) == "\n" ? "lf" : "crlf");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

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
    ExpectSameRows(file, t.Output(), ",");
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
    ExpectSameRows(file, exporter.Output(), "\t");
}

INSTANTIATE_TEST_SUITE_P(Export, RealCsv,
                         ::testing::Values(CsvFile{"debian", "debian.csv", "\n"},
                                           CsvFile{"mam", "mam-excerpt.csv", "\r\n"}),
                         [](const ::testing::TestParamInfo<CsvFile>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace cvt
