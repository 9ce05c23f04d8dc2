// cvthost as a daily tool, through the binary: many files at once, the habits of iconv and
// pandoc (format names in any case, aliases, formats from extensions, --version, -l), records of
// a delimited input laid out one a line, line ends of the plain-text exports, progress off a
// terminal, and messages that never carry raw control bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <dirent.h>

#include "host/platform.h"
#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// Runs the converter as a separate process and compares its exit code, standard output, messages
// and written files with what is expected. Expected text is either spelled out or taken from
// another run of the same binary, so several checks say that two ways of asking agree rather than
// what the bytes are. Inputs come from fixtures, literals, installed system files or files written
// into a ScratchDir local to the test, so no test depends on another. The small helpers cut output
// into lines and fields, look for control bytes and list a folder.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without LF still counts, while a final LF adds no empty line: "a\n\nb\n"
        // gives "a", "", "b". Only LF is cut off, so with CR LF input each piece keeps its CR,
        // which later checks spell out.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // Unlike Lines, this keeps an empty last part: "a,,b," gives "a", "", "b", "", and empty
        // text gives one empty part. Empty fields at the end of a record therefore count in a
        // comparison.
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool HasRawControl(const std::string& text) {
    // The loop variable must be unsigned: with a signed char the bytes of a UTF-8 name would be
    // negative and pass for control bytes. LF alone is excused, so tab and CR count as raw
    // controls; bytes from 0x80 up do not.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

TEST(CvthostMerge, DelimitedRecordsBecomeOneLineEachWithTabsBetweenFields) {
    const std::string csv = ReadFixture("cli/data.csv");
    // Before: one field a line, a page break after each record.
    const CliResult plain = RunCvthost({"convert", "-f", "delimited", "-t", "text"}, csv);
    EXPECT_EQ(plain.exit, 0) << plain.err;
    // Twelve bytes are exactly the first two fields with their line ends: 4 + 2 + 4 + 2.
    EXPECT_EQ(Escaped(plain.out.substr(0, 12)), Escaped("name\r\ncity\r\n"));
    struct Case {
        const char* merge;
        const char* expected;
    } cases[] = {
        {"tab-line",
         "name\tcity\tyear\r\nAnn Lee\tLeeds\t1996\r\nTom, Jr.\tYork\t2001\r\nMei\tNew \"Old\" Town\t1987\r\n"},
        {"tab-blank", "name\tcity\tyear\r\n\r\nAnn Lee\tLeeds\t1996\r\n\r\nTom, Jr.\tYork\t2001\r\n\r\n"
                      "Mei\tNew \"Old\" Town\t1987\r\n\r\n"},
        {"line-blank", "name\r\ncity\r\nyear\r\n\r\nAnn Lee\r\nLeeds\r\n1996\r\n\r\nTom, Jr.\r\nYork\r\n2001\r\n\r\n"
                       "Mei\r\nNew \"Old\" Town\r\n1987\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        const CliResult r = RunCvthost({"convert", "-f", "csv", "-t", "text", "--merge", c.merge}, csv);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(Escaped(r.out), Escaped(c.expected));
        // The stream text form of the same import drives the export the same way.
        const CliResult dump = RunCvthost({"dump", "-f", "csv"}, csv);
        // The dump of the CSV import is fed back as the input here, so the merge has to work from
        // the records in the stream alone, without the CSV reader in the same run.
        const CliResult streamed = RunCvthost({"convert", "-f", "stream", "-t", "text", "--merge", c.merge}, dump.out);
        EXPECT_EQ(Escaped(streamed.out), Escaped(c.expected));
    }
    // The delimited export keeps its own record layout.
    const CliResult delimited = RunCvthost({"convert", "-f", "csv", "-t", "csv", "--merge", "tab-line"}, csv);
    // Compared with the same run without --merge, so the option must change nothing in a delimited
    // export.
    EXPECT_EQ(delimited.out, RunCvthost({"convert", "-f", "csv", "-t", "csv"}, csv).out);
}

TEST(CvthostMerge, DebiansReleaseTableGivesOneLinePerRecord) {
    const std::string path = "/usr/share/distro-info/debian.csv";
    CVT_SKIP_UNLESS_INSTALLED(path, "distro-info-data");
    const std::string csv = ReadFile(path);
    const CliResult r =
        RunCvthost({"convert", path, "-t", "text", "--merge", "tab-line", "--to-line-ends", "lf", "--quiet"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Splitting the raw CSV at commas is a fair reference only while no field of this table holds
    // a quoted comma or line end. The run asks for LF line ends, so no CR is left on the last
    // field.
    const std::vector<std::string> records = Lines(csv), lines = Lines(r.out);
    // Must stop the test on a mismatch, since the loop below indexes lines by the record number.
    // The header row counts as a record on both sides.
    ASSERT_EQ(lines.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(Split(lines[i], '\t'), Split(records[i], ',')) << i;
}

TEST(CvthostMessages, NonPrintableBytesAreQuoted) {
    const CliResult bad = RunCvthost({"convert", "-f", "stream", "-t", "text"}, ReadFixture("cli/escape-sequence.bad-stream"));
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
    // The doubled backslashes make this the visible text \x1B and \x07, not the ESC and BEL bytes
    // themselves.
    EXPECT_NE(bad.err.find("\\x1B]0;owned\\x07"), std::string::npos) << bad.err;
    EXPECT_FALSE(HasRawControl(bad.err)) << Escaped(bad.err);
    // Arguments and file names too; UTF-8 names stay readable, stray bytes do not.
    const CliResult name = RunCvthost({"convert", "-f", "\x1b[2J", "-t", "text"});
    EXPECT_NE(name.err.find("unknown format '\\x1B[2J'"), std::string::npos) << name.err;
    ScratchDir dir;
    // The name mixes a valid two-byte character (C3 A9) with FF and 9B, which are not valid UTF-8
    // there. Only the last two may be quoted. HasRawControl does not see bytes from 0x80 up, so
    // the search for the quoted name is what proves it.
    const CliResult file = RunCvthost({"convert", dir / "caf\xc3\xa9\xff\x9b.txt", "-t", "text"});
    EXPECT_NE(file.err.find("caf\xc3\xa9\\xFF\\x9B.txt"), std::string::npos) << file.err;
    EXPECT_FALSE(HasRawControl(file.err));
}

TEST(CvthostProgress, OffATerminalAPlainLineAtMostOnceASecond) {
    ScratchDir dir;
    // 79 letters and CR LF make 81 bytes, and the loop below stops at the first whole line at or
    // past 24 MiB: 310690 lines.
    std::string line(79, 'a');
    line += "\r\n";
    std::string text;
    while (text.size() < 24u << 20) text += line;
    WriteFile(dir / "big.txt", text);
    // A steady clock, so a change of the system time cannot upset the bounds. The span includes
    // starting the process, so it is never shorter than the conversion itself.
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = RunCvthost({"convert", dir / "big.txt", "-t", "text", "-o", dir / "out.txt", "--progress"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exit, 0) << r.err;
    // CR counts as a control byte here, so a progress line that redraws itself with CR fails too.
    EXPECT_FALSE(HasRawControl(r.err)) << Escaped(r.err);
    const std::vector<std::string> lines = Lines(r.err);
    // The cast drops the fraction: a run of 2.7 seconds may print at most 3 lines, and one under a
    // second at most 1.
    EXPECT_LE(lines.size(), static_cast<size_t>(seconds) + 1) << r.err;
    // A quick run may end before any progress is due, so a line is demanded only when the time is
    // clearly past one second.
    if (seconds > 1.5) {
        EXPECT_GE(lines.size(), 1u);
    }
    // rfind with position 0 can match only at the start, so a result of 0 means the line has this
    // prefix.
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("cvthost: progress: ", 0), 0u) << l;
}

TEST(CvthostHabits, FormatNamesAliasesAndExtensions) {
    ScratchDir dir;
    const std::string csv = ReadFixture("cli/data.csv");
    WriteFile(dir / "data.CSV", csv);
    const std::string reference = RunCvthost({"convert", "-f", "delimited", "-t", "text"}, csv).out;
    // Names in any case, aliases, and the format from the extension.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", dir / "data.CSV", "-t", "TEXT"},
          {"convert", dir / "data.CSV", "-f", "Csv", "-t", "txt"},
          {"convert", dir / "data.CSV", "-o", dir / "out.txt"}}) {
        const CliResult r = RunCvthost(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        // Only the last case names an output file; its standard output is empty, and the file is
        // read instead.
        EXPECT_EQ(r.out.empty() ? ReadFile(dir / "out.txt") : r.out, reference);
    }
    // tsv is delimited by tabs both ways; csv writes commas.
    const CliResult tsv = RunCvthost({"convert", dir / "data.CSV", "-o", dir / "data.tsv"});
    EXPECT_EQ(tsv.exit, 0) << tsv.err;
    // The CR is there because Lines cuts at LF only; it shows that the record ends in CR LF.
    EXPECT_EQ(Lines(ReadFile(dir / "data.tsv"))[0], "\"name\"\t\"city\"\t\"year\"\r");
    const CliResult back = RunCvthost({"convert", dir / "data.tsv", "-t", "csv"});
    EXPECT_EQ(Lines(back.out)[0], "\"name\",\"city\",\"year\"\r");
    // The Scriva extension both ways.
    EXPECT_EQ(RunCvthost({"convert", "-f", "text", "-o", dir / "letter.wst"}, "Hello\r\n").exit, 0);
    // Reads the letter.wst that the run just above wrote, so the two must stay in this order.
    EXPECT_EQ(RunCvthost({"convert", dir / "letter.wst", "-t", "text"}).out, "Hello\r\n");
}

TEST(CvthostHabits, VersionListAndLineEnds) {
    const CliResult version = RunCvthost({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out.rfind("cvthost ", 0), 0u);
    // The suffix of a module's file name differs by platform, so it is taken from the platform
    // header.
    EXPECT_NE(version.out.find(std::string("plaincnv") + platform::kModuleSuffix), std::string::npos);
    EXPECT_NE(version.out.find(std::string("scrivatext") + platform::kModuleSuffix), std::string::npos);
    EXPECT_EQ(RunCvthost({"-l"}).out, RunCvthost({"formats"}).out);
    EXPECT_EQ(RunCvthost({"--list"}).out, RunCvthost({"formats"}).out);

    const std::string letter = ReadFixture("cli/letter.txt");
    for (const char* to : {"text", "text-unformatted"}) {
        SCOPED_TRACE(to);
        const std::string crlf = RunCvthost({"convert", "-f", "text", "-t", to, "--date", "2000-01-01"}, letter).out;
        // Without a CR LF in the default output, the line end checks below would compare unchanged
        // text and prove nothing.
        ASSERT_NE(crlf.find("\r\n"), std::string::npos);
        const CliResult lf = RunCvthost({"convert", "-f", "text", "-t", to, "--date", "2000-01-01", "--to-line-ends", "lf"}, letter);
        EXPECT_EQ(lf.exit, 0) << lf.err;
        std::string expected = crlf;
        // Erases the CR of a pair and leaves its LF: "a\r\nb" becomes "a\nb". A CR elsewhere is
        // untouched.
        for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at, 1);
        EXPECT_EQ(Escaped(lf.out), Escaped(expected));
        const CliResult cr = RunCvthost({"convert", "-f", "text", "-t", to, "--date", "2000-01-01", "--to-line-ends", "cr"}, letter);
        EXPECT_EQ(cr.exit, 0) << cr.err;
        // Starts from the LF form made above, not from the CR LF text, so each line end becomes
        // exactly one CR. Moving this before the LF comparison would spoil that one.
        for (size_t at; (at = expected.find('\n')) != std::string::npos;) expected[at] = '\r';
        EXPECT_EQ(Escaped(cr.out), Escaped(expected));
        EXPECT_EQ(RunCvthost({"convert", "-f", "text", "-t", to, "--date", "2000-01-01", "--to-line-ends", "crlf"}, letter).out,
                  crlf);
    }
    // A CR that is not before an LF stays, also as the last byte.
    EXPECT_EQ(Escaped(RunCvthost({"convert", "-f", "stream", "-t", "text-unformatted", "--to-line-ends", "lf"},
                                 "text \"a\" 0x000D \"b\" hard-return 0x000D\n").out),
              Escaped("a\rb\n\r"));
    // A Mac file (CR line ends) comes back with its own line ends.
    EXPECT_EQ(Escaped(RunCvthost({"convert", "-f", "text", "-t", "text-unformatted", "--to-line-ends", "cr"},
                                 "one\rtwo\r").out),
              Escaped("one\rtwo\r"));
}

// Names of the regular files in a folder.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, not an error.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            struct stat st;
            const std::string path = folder + "/" + e->d_name;
            // stat follows symbolic links, so a link to a regular file is listed under its own
            // name. Folders, "." and ".." and links that lead nowhere are left out.
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir promises no order; sorting makes the order of the inputs the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CvthostBatch, ManyLicenceTextsAtOnceGiveTheBytesOfEachAloneAndAFailureIsReported) {
    const std::string folder = "/usr/share/common-licenses";
    const std::vector<std::string> names = FilesIn(folder);
    CVT_SKIP_UNLESS_INSTALLED(folder, "base-files");
    // Reached only when the folder is installed; an empty list would let the loop over the names
    // pass without checking a file.
    ASSERT_FALSE(names.empty()) << folder;
    ScratchDir dir;
    std::vector<std::string> args = {"convert", "-f", "text", "-t", "scriva-text", "--out-dir", dir / "out",
                                     "-j",      "4",  "--report", dir / "report.jsonl"};
    for (const std::string& name : names) args.push_back(folder + "/" + name);
    const std::string broken = dir / "broken.txt";
    std::filesystem::create_directory(broken);  // a folder where a file should be: it cannot be read
    args.push_back(broken);
    const CliResult r = RunCvthost(args);
    EXPECT_EQ(r.exit, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    // One message line for each input, converted or not: the licence texts plus the broken one.
    EXPECT_EQ(lines.size(), names.size() + 1) << r.err;
    const std::vector<std::string> report = Lines(ReadFile(dir / "report.jsonl"));
    EXPECT_EQ(report.size(), names.size() + 1);
    EXPECT_NE(r.err.find(broken + ": failed: " + broken + ": "), std::string::npos) << r.err;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The reference is a run with this single input, written to standard output, so four jobs
        // at once must not alter a byte.
        const CliResult alone = RunCvthost({"convert", folder + "/" + name, "-f", "text", "-t", "scriva-text"});
        ASSERT_TRUE(Exists(dir / ("out/" + name + ".wst")));
        // Compared inside EXPECT_TRUE so that a failure does not print two whole documents.
        EXPECT_TRUE(ReadFile(dir / ("out/" + name + ".wst")) == alone.out);
        // The closing quote belongs to the search: without it the path of "GPL" would also match
        // the entry of "GPL-3".
        const std::string input = "\"input\":\"" + folder + "/" + name + "\"";
        const std::string account = "\"status\":\"ok\",\"bytes_in\":" + std::to_string(ReadFile(folder + "/" + name).size()) +
                                    ",\"bytes_out\":" + std::to_string(alone.out.size());
        // The whole report is searched, so the test does not rely on the order in which parallel
        // jobs write their entries. Path and byte counts must be in the same entry.
        bool found = false;
        for (const std::string& line : report)
            found = found || (line.find(input) != std::string::npos && line.find(account) != std::string::npos);
        EXPECT_TRUE(found) << account;
    }
    bool brokenReported = false;
    for (const std::string& line : report)
        brokenReported = brokenReported || (line.find("broken.txt\",\"output\"") != std::string::npos &&
                                            line.find("\"status\":\"failed\"") != std::string::npos &&
                                            line.find("\"error\":\"" + broken + ": ") != std::string::npos);
    EXPECT_TRUE(brokenReported) << ReadFile(dir / "report.jsonl");
    EXPECT_FALSE(Exists(dir / "out/broken.wst"));
}

TEST(CvthostBatch, FilesThatWouldReplaceAnInputOrHaveNoOutputAreNotConverted) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "b");
    WriteFile(dir / "a/note.txt", "one\r\n");
    WriteFile(dir / "b/note.txt", "two\r\n");
    // With folder a as the target, b/note.txt would land on a/note.txt, which is itself an input,
    // and a/note.txt would land on itself. Standard input and a missing file complete the four
    // failures.
    const CliResult r = RunCvthost({"convert", "-t", "text-unformatted", "--out-dir", dir / "a", dir / "b/note.txt",
                                    dir / "a/note.txt", "-", dir / "missing.txt"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(Lines(r.err).size(), 4u) << r.err;
    // The / binds tighter than +, so the folder is first joined with the whole literal, message
    // text included, and the rest is appended as plain text.
    EXPECT_NE(r.err.find(dir / "b/note.txt: failed: " + dir / "a/note.txt would replace the input " + dir / "a/note.txt"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(dir / "a/note.txt: failed: " + dir / "a/note.txt would replace its own input"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("-: failed: standard input cannot be converted with --out-dir"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing.txt: failed: "), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "a/note.txt"), "one\r\n");  // an input of the batch is never an output
    const CliResult self = RunCvthost({"convert", "-t", "text", "--out-dir", dir / "b", dir / "b/note.txt"});
    EXPECT_NE(self.err.find("would replace its own input"), std::string::npos) << self.err;
    EXPECT_EQ(ReadFile(dir / "b/note.txt"), "two\r\n");
}

TEST(CvthostBatch, QuietSaysOnlyTheFailuresAndAReportThatCannotBeWrittenStopsFirst) {
    ScratchDir dir;
    WriteFile(dir / "one.txt", "one\r\n");
    CliResult r = RunCvthost({"convert", "-q", "-t", "text-unformatted", "--out-dir", dir / "out", dir / "one.txt",
                              dir / "missing.txt"});
    EXPECT_EQ(r.exit, 1);
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    // Offset 9 is the length of "cvthost: ", so the path must follow the program's name directly.
    EXPECT_EQ(r.err.find(dir / "missing.txt: failed: "), 9u) << r.err;
    // The good file is still converted although the other one failed and the exit code is 1.
    EXPECT_EQ(ReadFile(dir / "out/one.txt"), "one\r\n");

    r = RunCvthost({"convert", "-t", "text", "--out-dir", dir / "new", "--report", dir / "no/such/report.jsonl",
                    dir / "one.txt"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(dir / "no/such/report.jsonl: cannot write the report"), std::string::npos) << r.err;
    // The output folder must not exist even though one.txt could be converted: the report is tried
    // before any output is made.
    EXPECT_FALSE(Exists(dir / "new"));
}

}  // namespace
}  // namespace cvt::testing
