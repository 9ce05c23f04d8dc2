// The typographic quotes: kept where the output of a plain-text or delimited export holds them,
// straightened with --straight-quotes, and where they really change (an output that lacks
// them, or the set-4 values of a stored format) told with the first character, counted as a
// replacement and a failure with --strict.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/cli/cvthost_runner.h"
#include "tests/csv_same_rows.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

const std::string kQuoted = "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99\n";
const std::string kWarning =
    "typographic quote(s) written as ASCII quotes, as the plain-text and delimited exports write them";

#ifndef _WIN32
// What iconv makes of the bytes, for the comparison with a tool people know.
std::string Iconv(const std::string& from, const std::string& to, const std::string& bytes) {
    ScratchDir dir;
    WriteFile(dir / "in", bytes);
    const std::string command = "iconv -f " + from + " -t " + to + " '" + dir / "in" + "' > '" + dir / "out" + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(dir / "out");
}
#endif

TEST(CvthostQuotes, KeptWhereTheOutputHoldsThem) {
    struct Case {
        std::vector<std::string> args;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {{"-f", "text", "-t", "text-unformatted", "--to-line-ends", "lf"}, kQuoted, kQuoted},
        {{"-f", "text", "-t", "text-unformatted", "--to-code-page", "UTF-8", "--to-line-ends", "lf"}, kQuoted, kQuoted},
        {{"-f", "text", "-t", "text", "--to-line-ends", "lf"}, kQuoted, kQuoted},
        // Into 1252, 1252's own quote bytes; 1252 in and out, the same bytes.
        {{"-f", "text", "-t", "text-unformatted", "--to-code-page", "1252"}, kQuoted,
         "\x93q\x94 \x91s\x92\r\n"},
        {{"-f", "text", "--code-page", "1252", "-t", "text-unformatted"}, "x\x93y\x92\r\n", "x\x93y\x92\r\n"},
        // A delimited export quotes every field but digits, its own quotes straight.
        {{"-f", "csv", "-t", "csv"}, kQuoted, "\"" + kQuoted.substr(0, kQuoted.size() - 1) + "\"\n"},
        // --straight-quotes gives the exports' own straight quotes, as asked: nothing to tell.
        {{"-f", "text", "-t", "text-unformatted", "--to-line-ends", "lf", "--straight-quotes"}, kQuoted,
         "\"q\" 's'\n"},
        {{"-f", "csv", "-t", "csv", "--straight-quotes", "--strict"}, kQuoted, "\"\"\"q\"\" 's'\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert", "-", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Escaped(c.out));
        const CliResult r = RunCvthost(args, c.in);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(Escaped(r.out), Escaped(c.out));
        EXPECT_EQ(r.err, "");
    }
#ifndef _WIN32
    EXPECT_EQ(Escaped(RunCvthost({"convert", "-", "-q", "-f", "text", "-t", "text-unformatted", "--to-code-page",
                                  "1252", "--to-line-ends", "lf"},
                                 kQuoted)
                          .out),
              Escaped(Iconv("UTF-8", "CP1252", kQuoted)));
#endif
}

TEST(CvthostQuotes, ATsvComesBackWithItsRows) {
    ScratchDir dir;
    WriteFile(dir / "in.tsv", "id\tname\r\n1\ta \xE2\x80\x9Cquoted\xE2\x80\x9D name\r\n2\t\xE2\x80\x98single\xE2\x80\x99\r\n");
    const CliResult r = RunCvthost({"convert", dir / "in.tsv", "-q", "-o", dir / "out.tsv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ExpectSameCsvRows(dir / "in.tsv", dir / "out.tsv", "f1119dc8216a2d18",
                      {.originalDelimiter = "\t", .exportedDelimiter = "\t", .utf8 = true});
}

TEST(CvthostQuotes, WhereTheyReallyChangeTheyAreToldAndFailStrict) {
    // ASCII has no typographic quotes: straight ones are the nearest.
    CliResult r = RunCvthost({"convert", "-", "-q", "-f", "text", "-t", "text-unformatted", "--to-code-page", "20127"},
                             kQuoted);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "\"q\" 's'\r\n");
    EXPECT_EQ(r.err, "cvthost: warning: standard output: 4 " + kWarning + "; the first U+201C\n");

    ScratchDir dir;
    WriteFile(dir / "in.txt", kQuoted);
    r = RunCvthost({"convert", dir / "in.txt", "-t", "text-unformatted", "--to-code-page", "20127", "--strict", "-o",
                    dir / "out.txt"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("--strict: " + dir / "out.txt" + ": 4 " + kWarning), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "out.txt"));
}

// Every quote is told, wherever it stands in a run of whatever length: the runs of a CSV are its
// fields (here one field a record, the quote at each place of it in turn), those of a text its
// lines up to the import's longest run.
TEST(CvthostQuotes, EveryQuoteIsToldWhereverItStandsInARun) {
    const char kQuoteBytes[] = {'\x93', '\x94', '\x91', '\x92'};  // in 1252
    const char* const kFirst[] = {"U+201C", "U+201D", "U+2018", "U+2019"};
    ScratchDir dir;
    for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40}) {
        std::string csv;
        for (size_t k = 0; k < n; ++k) {
            std::string field(n, 'a');
            field[k] = kQuoteBytes[(n + k) % 4];
            csv += field + "\r\n";
        }
        WriteFile(dir / "in.csv", csv);
        const CliResult r = RunCvthost({"convert", dir / "in.csv", "-f", "csv", "-t", "csv", "--code-page", "1252",
                                        "--to-code-page", "20127", "-o", dir / "out.csv"});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find(": " + std::to_string(n) + " " + kWarning + "; the first " + kFirst[n % 4] + "\n"),
                  std::string::npos)
            << n << ": " << r.err;
    }
    // Lines of 1 to 80 characters, a quote at a place of each that moves on; the runs are long.
    std::string text;
    for (size_t n = 1; n <= 80; ++n) {
        std::string line(n, 'b');
        line[(n * n / 3) % n] = kQuoteBytes[n % 4];
        text += line + "\r\n";
    }
    WriteFile(dir / "in.txt", text);
    const CliResult r = RunCvthost({"convert", dir / "in.txt", "-f", "text", "-t", "text-unformatted", "--code-page",
                                    "1252", "--to-code-page", "20127", "-o", dir / "out.txt"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(": 80 " + kWarning + "; the first U+201D\n"), std::string::npos) << r.err;
}

TEST(CvthostQuotes, TheStoredFormatsKeepTheSet4ValuesAndTheWayBackSaysSo) {
    ScratchDir dir;
    const std::string input = dir / "in.txt";
    WriteFile(input, kQuoted);
    CliResult r = RunCvthost({"convert", input, "-q", "-t", "scriva-text", "-o", dir / "in.wst"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    // The words of the quotes: 0x041F, 0x0420, 0x041B, 0x041C, low byte first.
    const std::string words = ReadFile(dir / "in.wst");
    for (const char* word : {"\x1F\x04", "\x20\x04", "\x1B\x04", "\x1C\x04"})
        EXPECT_NE(words.find(std::string(word, 2)), std::string::npos) << Escaped(words);
    r = RunCvthost({"convert", input, "-q", "-t", "scriva-document", "-o", dir / "in.wsd"});
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", input, "-q", "-t", "stream"});
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("0x041F"), std::string::npos) << r.out;
    // Scriva text and the stream text form carry the set-4 values to the export, which writes
    // them straight.
    r = RunCvthost({"convert", dir / "in.wst", "-q", "-t", "text-unformatted", "--to-code-page", "UTF-8"});
    EXPECT_EQ(r.out, "\"q\" 's'\r\n");
    EXPECT_NE(r.err.find("4 " + kWarning), std::string::npos) << r.err;
}

TEST(CvthostQuotes, TheReportCountsOnlyWhatChanged) {
    ScratchDir dir;
    const std::string input = dir / "in.txt";
    WriteFile(input, kQuoted);
    CliResult r = RunCvthost({"convert", "-q", "-t", "txt", "--out-dir", dir / "out", "--report", dir / "kept.jsonl", input});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "kept.jsonl").find("\"replacements\":0,"), std::string::npos) << ReadFile(dir / "kept.jsonl");
    r = RunCvthost({"convert", "-q", "-t", "txt", "--to-code-page", "20127", "--out-dir", dir / "ascii", "--report",
                    dir / "ascii.jsonl", input});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "ascii.jsonl").find("\"replacements\":4,"), std::string::npos)
        << ReadFile(dir / "ascii.jsonl");
}

}  // namespace
}  // namespace cvt::testing
