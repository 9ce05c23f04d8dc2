// cvthost identify through the binary: over a folder of real files, each file's line tells
// the encoding and document page that the conversion then uses and exactly the losses it then
// warns of, with nothing written; the JSON lines of --report say the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// Compares what identify predicts for a file with what convert then reports for the same file.
// FillFolder writes the sample files and returns their paths sorted, and the tests pair the n-th
// path with the n-th line that Lines cuts from the output. Told strips a conversion's messages
// down to the part that identify's line should contain. The last test needs no conversion: it
// checks the exact wording without a target, and the errors for wrong use and for a missing file.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The messages of a conversion of path, without "cvthost: ", "warning: " and the file names.
std::vector<std::string> Told(const std::string& err, const std::string& path, const std::string& output) {
    std::vector<std::string> told;
    for (std::string line : Lines(err)) {
        // The prefixes are tried in the order they appear in a message, each removed once from the
        // front: "cvthost: warning: a.txt: text" shrinks step by step to "text".
        for (const std::string& prefix : {std::string("cvthost: "), std::string("warning: "), path + ": ", output + ": "})
            if (line.rfind(prefix, 0) == 0) line = line.substr(prefix.size());
        told.push_back(line);
    }
    return told;
}

// A folder of files as people have them: real files in legacy encodings, a Notepad file in
// UTF-16LE, UTF-8 with stray bytes, and UTF-8 with characters that have no portable value.
std::vector<std::string> FillFolder(const ScratchDir& dir) {
    namespace fs = std::filesystem;
    // A folder of its own below the scratch folder, so that outputs and reports written beside it
    // are neither identified nor counted.
    const std::string folder = dir / "archive";
    fs::create_directory(folder);
    std::vector<std::string> files;
    auto add = [&](const std::string& name, const std::string& bytes) {
        WriteFile(folder + "/" + name, bytes);
        files.push_back(folder + "/" + name);
    };
    const std::string japanese = ReadFixture("cli/cjk/japanese.txt");
#ifndef _WIN32  // the detector's answers are uchardet's
    // Read from Vim's installed tutorials, which have to be on the machine. With them the folder
    // holds seven files, on Windows four.
    for (const char* tutor : {"tutor.ja.euc", "tutor.ru.cp1251", "tutor.zh.big5"})
        add(tutor, ReadFile(std::string("/usr/share/vim/vim90/tutor/") + tutor));
#endif
    // After the byte-order mark come a, U+00E9, CR and LF, two bytes each. The length 8 keeps the
    // zero bytes in the string.
    add("notepad.txt", "\xFF\xFE" + std::string("a\0\xE9\0\r\0\n\0", 8));
    // The first line of the Japanese text, a lone 0x93, then the whole text. In UTF-8 0x93 can
    // only continue a character, so it is invalid here between valid lines.
    add("stray.txt", japanese.substr(0, japanese.find('\n') + 1) + "\x93\n" + japanese);
    // Holds U+00E9, U+1F600 and U+2192; the report test looks for the second by its number.
    add("emoji.txt", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x86\x92\n");
    add("plain.txt", "only ASCII\n");
    // The tests match paths to output lines by index, so this order has to be the one in which
    // identify lists the folder.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CvthostIdentify, TellsOfEachFileExactlyWhatItsConversionThenTells) {
    ScratchDir dir;
    const std::vector<std::string> files = FillFolder(dir);
    const CliResult look = RunCvthost({"identify", "-t", "scriva-text", dir / "archive"});
    EXPECT_EQ(look.exit, 1) << look.err;  // some would lose something
    EXPECT_EQ(look.err, "");
    const std::vector<std::string> lines = Lines(look.out);
    // Stops the test on a mismatch, because the loop indexes lines by the position in files.
    ASSERT_EQ(lines.size(), files.size()) << look.out;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::string& line = lines[i];
        EXPECT_EQ(line.rfind(files[i] + " (text (160) to scriva-text (681))", 0), 0u) << line;
        const std::string output = dir / "out.wst";
        const CliResult convert = RunCvthost({"convert", files[i], "-f", "text", "-t", "scriva-text", "-o", output});
        ASSERT_EQ(convert.exit, 0) << convert.err;
        const std::vector<std::string> told = Told(convert.err, files[i], output);
        // Each message of the conversion must be in identify's line. The check of "loses nothing"
        // below covers the other direction: a loss may be foretold only if the conversion warns.
        for (const std::string& message : told) EXPECT_NE(line.find(message), std::string::npos) << message << "\n" << line;
        // Searches the raw standard error, since Told has already removed the "warning: " prefix.
        const bool loses = convert.err.find("warning: ") != std::string::npos;
        EXPECT_EQ(line.find("; loses nothing") != std::string::npos, !loses) << line;
        // identify alone on the file: the same line, and its exit status says whether it loses.
        const CliResult one = RunCvthost({"identify", "-t", "scriva-text", files[i]});
        EXPECT_EQ(one.out, line + "\n");
        EXPECT_EQ(one.exit, loses ? 1 : 0);
    }
    // Nothing was written beside the files.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "archive")) ++count;
    EXPECT_EQ(count, files.size());
}

TEST(CvthostIdentify, ReportGivesOneJsonLineAFile) {
    ScratchDir dir;
    const std::vector<std::string> files = FillFolder(dir);
    // The "-" sends the report to standard output, where the JSON lines take the place of the
    // readable ones.
    const CliResult look = RunCvthost({"identify", "-t", "scriva-text", "--report", "-", dir / "archive"});
    EXPECT_EQ(look.exit, 1) << look.err;
    const std::vector<std::string> lines = Lines(look.out);
    ASSERT_EQ(lines.size(), files.size()) << look.out;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind("{\"input\":\"" + files[i] + "\"", 0), 0u);
        EXPECT_EQ(lines[i].back(), '}');
    }
#ifndef _WIN32
    WriteFile(dir / "report.jsonl", look.out);
    // json.loads raises on a line that is not valid JSON, which makes python3 exit with a non-zero
    // status.
    const std::string check = "python3 -c \"import json,sys; [json.loads(l) for l in open(sys.argv[1])]\" '" +
                              dir / "report.jsonl" + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << look.out;
#endif
    // The position of the path in files is also the index of its JSON line.
    const std::string emoji = lines[std::find(files.begin(), files.end(), dir / "archive/emoji.txt") - files.begin()];
    EXPECT_NE(emoji.find("\"status\":\"lossy\""), std::string::npos) << emoji;
    EXPECT_NE(emoji.find("\"encoding\":\"UTF-8\",\"why\":\"content\""), std::string::npos) << emoji;
    // The count is 1 although the file has three characters beyond ASCII: only U+1F600 belongs to
    // this entry.
    EXPECT_NE(emoji.find("{\"kind\":\"not portable\",\"count\":1,\"character\":\"U+1F600\"}"), std::string::npos) << emoji;
    const std::string plain = lines[std::find(files.begin(), files.end(), dir / "archive/plain.txt") - files.begin()];
    EXPECT_NE(plain.find("\"status\":\"lossless\""), std::string::npos) << plain;
}

TEST(CvthostIdentify, WithoutATargetTellsHowEachFileIsRead) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "\xFF\xFE" + std::string("a\0\r\0\n\0", 6));
    // Without -f a file not named .txt is expected to be read as text (160) too.
    WriteFile(dir / "b.po", "msgid \"caf\xC3\xA9\"\n");
    const CliResult look = RunCvthost({"identify", dir / "a.txt", dir / "b.po"});
    EXPECT_EQ(look.exit, 0) << look.err;
    EXPECT_EQ(look.out, dir / "a.txt" + " (text (160)): read as UTF-16LE (byte-order mark; --code-page names another); "
                                        "document page 1252 (it holds every character of the first block; "
                                        "--document-page names another); nothing lost in reading\n" +
                            dir / "b.po" + " (text (160)): read as UTF-8 (found in its content; --code-page names "
                                           "another); document page 1252 (it holds every character of the first "
                                           "block; --document-page names another); nothing lost in reading\n");
    // Wrong use exits with 2, which keeps it apart from the 1 of a file that loses something or
    // cannot be read.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } kErrors[] = {
        {{"identify"}, "identify: no files given"},
        {{"identify", "-o", "x", dir / "a.txt"}, "identify: unknown option '-o'"},
        {{"identify", "-"}, "identify: reads files, not standard input"},
    };
    for (const auto& e : kErrors) {
        const CliResult r = RunCvthost(e.args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_NE(r.err.find(e.error), std::string::npos) << r.err;
    }
    const CliResult missing = RunCvthost({"identify", dir / "none.txt"});
    EXPECT_EQ(missing.exit, 1);
    // The missing file is told in its own line on standard output, where the results of the other
    // files stand.
    EXPECT_NE(missing.out.find(dir / "none.txt" + ": "), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace cvt::testing
