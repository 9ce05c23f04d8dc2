// Windows only: cvthost takes paths as Windows users type them, with backslashes, mixed
// separators and drives, for its inputs, the format an extension names, --out-dir and -o.
// Each test works in a scratch folder of its own as the current folder, so that relative paths
// are the ones a user types at a prompt.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

const char kLetter[] = "Dear Ann,\r\nthe minutes are attached.\r\n";
const char kData[] = "name,city,year\r\nAnn Lee,Leeds,1996\r\n\"Tom, Jr.\",York,2001\r\n";

// The scratch folder as the current folder, the previous one restored at the end (before the
// folder is removed: Windows cannot remove the current folder).
class InScratch {
public:
    InScratch() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~InScratch() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    const ScratchDir& dir() const { return dir_; }

private:
    ScratchDir dir_;
    std::filesystem::path previous_;
};

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// What cvthost makes of a file named with forward slashes and its format given outright.
std::string Reference(const std::string& path, const char* from, const char* to) {
    const CliResult r = RunCvthost({"convert", path, "-f", from, "-t", to});
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out;
}

// A folder whose name holds a dot, so that only a split on the backslash finds the file's own
// name and extension: the input formats come from ".txt" and ".csv", and the outputs are named
// out\letter.txt and out\data.txt, not "in.v1\letter" inside out.
TEST(CvthostWindowsPaths, BackslashInputsGoToTheOutDirUnderTheirOwnNames) {
    InScratch scratch;
    const ScratchDir& dir = scratch.dir();
    std::filesystem::create_directory(dir / "in.v1");
    WriteFile(dir / "in.v1/letter.txt", kLetter);
    WriteFile(dir / "in.v1/data.csv", kData);
    const std::string absolute = Backslashed(dir / "in.v1") + "/data.csv";  // a drive, mixed separators
    for (const char* outDir : {"out\\", "out"}) {
        SCOPED_TRACE(outDir);
        std::filesystem::remove_all(dir / "out");
        const CliResult r = RunCvthost({"convert", "-t", "text", "--out-dir", outDir, "in.v1\\letter.txt", absolute});
        ASSERT_EQ(r.exit, 0) << r.err;
        // Each output is named with the platform's separator after a folder given without one.
        EXPECT_NE(r.err.find("in.v1\\letter.txt -> out\\letter.txt: converted"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(absolute + " -> out\\data.txt: converted"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir / "out/letter.txt"), Reference(dir / "in.v1/letter.txt", "text", "text"));
        EXPECT_EQ(ReadFile(dir / "out/data.txt"), Reference(dir / "in.v1/data.csv", "csv", "text"));
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
            made.push_back(entry.path().filename().string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, (std::vector<std::string>{"data.txt", "letter.txt"}));
    }
}

// -o in a folder given with a backslash, and on the current folder of a drive ("C:name"): the
// temporary file is made beside the output, which then replaces the existing file, whose
// format its extension names; nothing else is left behind.
TEST(CvthostWindowsPaths, OutputInABackslashFolderReplacesTheExistingFile) {
    InScratch scratch;
    const ScratchDir& dir = scratch.dir();
    std::filesystem::create_directory(dir / "in");
    std::filesystem::create_directory(dir / "sub");
    WriteFile(dir / "in/data.csv", kData);
    const std::string expected = Reference(dir / "in/data.csv", "csv", "tsv");
    // As typed, and where the output is, in the scratch folder.
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"sub\\out.tsv", "sub/out.tsv"},
        {Backslashed(dir / "sub") + "/mixed.tsv", "sub/mixed.tsv"},
    };
    const std::string drive = dir.path().substr(0, 2);
    if (drive[1] == ':') outputs.push_back({drive + "drive.tsv", "drive.tsv"});
    const std::string input = "..\\" + std::filesystem::path(dir.path()).filename().string() + "\\in\\data.csv";
    std::vector<std::string> wanted = {"in", "in/data.csv", "sub"};
    for (const auto& [typed, where] : outputs) {
        SCOPED_TRACE(typed);
        WriteFile(dir / where, "the old contents\r\n");
        const CliResult r = RunCvthost({"convert", "-q", input, "-o", typed});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / where), expected);
        wanted.push_back(where);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        left.push_back(std::filesystem::relative(entry.path(), dir.path()).generic_string());
    std::sort(left.begin(), left.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(left, wanted);
}

}  // namespace
}  // namespace cvt::testing

#endif  // _WIN32
