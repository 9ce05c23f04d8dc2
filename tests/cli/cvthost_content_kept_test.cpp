// Content kept as it is, through the binary: NUL bytes carried from text to text and reported
// where they cannot be, and the field delimiter of a CSV file found from its first lines.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"
#include "tests/csv_same_rows.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

const std::string kPadded("REC001  \0\0\0\0\r\nREC002\0\0\0\0\0\0\r\nend\r\n", 33);
const std::string kNulWarning = "NUL byte(s) that the import drops, not written";

TEST(CvthostNul, TextToTextKeepsEveryNul) {
    struct Case {
        std::vector<std::string> args;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {{"-f", "text", "-t", "text-unformatted"}, kPadded, kPadded},
        {{"-f", "text", "-t", "text-unformatted", "--strict"}, std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
        // UTF-8 text, read through the document page.
        {{"-f", "text", "-t", "text-unformatted"}, std::string("\xC3\xA9\0x\r\n", 6), std::string("\xC3\xA9\0x\r\n", 6)},
        // A double-byte page: a NUL between characters, and the byte used for NUL's passage (DEL)
        // as a character of its own.
        {{"-f", "text", "--code-page", "932", "-t", "text-unformatted"}, std::string("\x82\xA0\0\x7F\r\n", 6),
         std::string("\x82\xA0\0\x7F\r\n", 6)},
        // A field holding a NUL is a field like any other: quoted, as every field but digits.
        {{"-f", "csv", "-t", "csv"}, std::string("a\0b,12\r\n", 8), std::string("\"a\0b\",12\r\n", 10)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert", "-", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Escaped(c.in));
        const CliResult r = RunCvthost(args, c.in);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(Escaped(r.out), Escaped(c.out));
        EXPECT_EQ(r.err, "");
    }
}

TEST(CvthostNul, IntoAStoredFormatTheNulsAreReportedAndStrictFails) {
    ScratchDir dir;
    WriteFile(dir / "padded.txt", kPadded);
    CliResult r = RunCvthost({"convert", dir / "padded.txt", "-q", "-t", "scriva-text", "-o", dir / "padded.wst"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "cvthost: warning: " + dir / "padded.txt" + ": 10 " + kNulWarning + "; the first at byte 8\n");
    r = RunCvthost({"convert", dir / "padded.txt", "-q", "-t", "stream"});
    EXPECT_NE(r.err.find("10 " + kNulWarning), std::string::npos) << r.err;
    r = RunCvthost({"convert", dir / "padded.txt", "-t", "scriva-text", "--strict", "-o", dir / "strict.wst"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("--strict: " + dir / "padded.txt" + ": 10 " + kNulWarning + "; the first at byte 8"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(dir / "strict.wst"));
}

// A semicolon CSV as a German spreadsheet writes it: the delimiter is found, told, and followed
// by the export, so that the rows come back as Python's csv module reads them with ';'.
TEST(CvthostFieldDelimiter, ASemicolonCsvIsFoundToldAndFollowed) {
    ScratchDir dir;
    const std::string csv = FixturePath("cli/wetter-excel.csv");
    CliResult r = RunCvthost({"convert", csv, "-o", dir / "out.csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(csv + ": field delimiter ';' (it splits the first 5 lines into 5 fields each"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    ExpectSameCsvRows(csv, dir / "out.csv", "c416ce581647df60", {.originalDelimiter = ";", .exportedDelimiter = ";"});
    // --to-field-delimiter or the tsv alias name the export's own.
    r = RunCvthost({"convert", csv, "-q", "-t", "tsv", "-o", dir / "out.tsv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    ExpectSameCsvRows(csv, dir / "out.tsv", nullptr, {.originalDelimiter = ";", .exportedDelimiter = "\t"});
    r = RunCvthost({"convert", csv, "-q", "-t", "csv", "--to-field-delimiter", ",", "-o", dir / "comma.csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    ExpectSameCsvRows(csv, dir / "comma.csv", nullptr, {.originalDelimiter = ";", .exportedDelimiter = ","});
    // An explicit delimiter turns the finding off, and nothing is told of it.
    r = RunCvthost({"convert", csv, "-t", "csv", "--field-delimiter", ","});
    EXPECT_EQ(r.err.find("field delimiter"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"2012/01/01;D\xFCsseldorf;0\",\"0;12\",\"8;"), std::string::npos) << r.out;
    // -q tells nothing.
    EXPECT_EQ(RunCvthost({"convert", csv, "-q", "-t", "csv"}).err, "");
}

// Ragged rows, as a spreadsheet writes them when later rows fill more columns or trailing cells
// are empty: the candidate on every line is taken and told with the range of fields.
TEST(CvthostFieldDelimiter, RaggedRowsTakeTheDelimiterOnEveryLine) {
    ScratchDir dir;
    const std::string csv = dir / "ragged.csv";
    WriteFile(csv, "Ort;Messung;Wert\r\nK\xF6ln;1,5;2,5;\"Regen; sp\xE4t\"\r\nKiel;3\r\nBonn;0,25;7\r\n");
    CliResult r = RunCvthost({"convert", csv, "-o", dir / "out.csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(csv + ": field delimiter ';' (it is on each of the first 4 lines, which it splits into 2 to 4 "
                               "fields; --field-delimiter names another)"),
              std::string::npos)
        << r.err;
    ExpectSameCsvRows(csv, dir / "out.csv", nullptr, {.originalDelimiter = ";", .exportedDelimiter = ";"});
    // A bank's statement: lines of title above the table.
    const std::string statement = dir / "statement.csv";
    WriteFile(statement, "Kontoauszug\r\nKonto: 12345\r\n\r\nDatum;Text;Betrag\r\n01.02.2026;Miete, Februar;-850,00\r\n"
                         "01.03.2026;Miete;-850,00\r\n");
    r = RunCvthost({"convert", statement, "-o", dir / "out.csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(": field delimiter ';' (it splits 3 of the first 5 lines into 3 fields each, and no "
                         "candidate is on every line;"),
              std::string::npos)
        << r.err;
    ExpectSameCsvRows(statement, dir / "out.csv", nullptr, {.originalDelimiter = ";", .exportedDelimiter = ";"});
    // Debian's release table: columns were added as the project went on.
    const std::string debian = "/usr/share/distro-info/debian.csv";
    CVT_SKIP_UNLESS_INSTALLED(debian, "distro-info-data");
    r = RunCvthost({"identify", debian, "-t", "csv"});
    EXPECT_NE(r.out.find("field delimiter ',' (it is on each of the first 20 lines, which it splits into 4 to "),
              std::string::npos)
        << r.out;
}

// A spreadsheet's tab-delimited text saved as .txt and converted to CSV is read by the text
// import, one field a line: that is told where its lines split alike at tabs.
TEST(CvthostFieldDelimiter, TabbedTextFileIntoCsvIsTold) {
    ScratchDir dir;
    const std::string txt = dir / "export.txt";
    WriteFile(txt, "Name\tStadt\r\nM\xFCller\tK\xF6ln\r\nRen\xE9\tParis\r\n");
    CliResult r = RunCvthost({"convert", txt, "-t", "csv", "-o", dir / "out.csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(txt + ": its first 3 lines split alike at tabs into 2 fields each, but the text import "
                               "reads each line as one field (-f tsv reads the fields)"),
              std::string::npos)
        << r.err;
    // Named, the format is what the user asked for: nothing told; -f tsv splits the fields.
    r = RunCvthost({"convert", txt, "-f", "text", "-t", "csv", "-o", dir / "out.csv"});
    EXPECT_EQ(r.err.find("split alike at tabs"), std::string::npos) << r.err;
    r = RunCvthost({"convert", txt, "-f", "tsv", "-t", "csv", "-q", "-o", "-"});
    EXPECT_EQ(r.out, "\"Name\",\"Stadt\"\r\n\"M\xFCller\",\"K\xF6ln\"\r\n\"Ren\xE9\",\"Paris\"\r\n");
    // Lines without tabs alike: nothing told.
    WriteFile(txt, "one line\r\nand\tanother\r\n");
    r = RunCvthost({"convert", txt, "-t", "csv", "-o", dir / "out.csv"});
    EXPECT_EQ(r.err.find("split alike at tabs"), std::string::npos) << r.err;
}

TEST(CvthostFieldDelimiter, TabStaysTheTsvDelimiterAndNoSplitKeepsTheComma) {
    CliResult r = RunCvthost({"convert", "-", "-f", "tsv", "-t", "tsv"}, "a;b\tc\r\nd;e\tf\r\n");
    EXPECT_EQ(r.out, "\"a;b\"\t\"c\"\r\n\"d;e\"\t\"f\"\r\n");
    EXPECT_EQ(r.err.find("field delimiter"), std::string::npos) << r.err;
    r = RunCvthost({"convert", "-", "-f", "csv", "-t", "csv"}, "one\r\ntwo\r\n");
    EXPECT_EQ(r.out, "\"one\"\r\n\"two\"\r\n");
    EXPECT_NE(r.err.find("standard input: field delimiter ',' (none of"), std::string::npos) << r.err;
    // Found where both ends are delimited text, the export follows; a non-delimited export
    // lays the fields out by --merge as before.
    r = RunCvthost({"convert", "-", "-q", "-f", "csv", "-t", "text-unformatted", "--merge", "tab-line"},
                   "a|b\r\nc|d\r\n");
    EXPECT_EQ(r.out, "a\tb\r\nc\td\r\n");
}

}  // namespace
}  // namespace cvt::testing
