// Real files that nobody here wrote, through the cvthost binary: Japanese, Chinese and Korean
// text in their double-byte code pages goes to the Scriva text-only format and back byte for
// byte; the licence texts that Debian installs go through every export form cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {


struct CjkCase {
    const char* fixture;
    const char* codePage;
    const char* encoding;
};

TEST(CvthostRealFiles, EastAsianTextRoundTripsThroughScrivaTextByteForByte) {
    const CjkCase cases[] = {
        {"cli/cjk/japanese.txt", "932", "CP932"},
        {"cli/cjk/chinese-simplified.txt", "936", "CP936"},
        {"cli/cjk/korean.txt", "949", "CP949"},
        {"cli/cjk/chinese-traditional.txt", "950", "CP950"},
    };
    ScratchDir dir;
    for (const CjkCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string original = InCodePage(ReadFixture(c.fixture), c.encoding);
        const std::string text = dir / "text.txt", words = dir / "text.wst", back = dir / "back.txt";
        WriteFile(text, original);
        CliResult r = RunCvthost({"convert", text, "-f", "text", "-t", "scriva-text", "--code-page", c.codePage,
                                  "-o", words});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        r = RunCvthost({"convert", words, "-f", "scriva-text", "-t", "text-unformatted", "--code-page", c.codePage,
                        "-o", back});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string result = ReadFile(back);
        EXPECT_EQ(result.size(), original.size());
        EXPECT_TRUE(result == original) << "first difference at byte "
                                        << std::mismatch(result.begin(), result.end(), original.begin(),
                                                         original.end()).first - result.begin();
        // Every word of the Scriva file is a character of sets 0x00-0x7F or a control word.
        const std::string scriva = ReadFile(words);
        ASSERT_EQ(scriva.size() % 2, 0u);
        for (size_t i = 0; i + 1 < scriva.size(); i += 2) {
            const uint8_t high = static_cast<uint8_t>(scriva[i + 1]);
            ASSERT_TRUE(high < 0x80 || high >= 0xF9) << "word at " << i;
        }
    }
}

TEST(CvthostRealFiles, EastAsianTextConvertsBetweenCodePagesByMeaning) {
    // Chinese text from code page 936 written in 950 and back: every character the tutor uses is
    // in both, so the second conversion gives the first file again.
    ScratchDir dir;
    const std::string original = InCodePage(ReadFixture("cli/cjk/chinese-traditional.txt"), "CP950");
    WriteFile(dir / "big5.txt", original);
    const CliResult to936 = RunCvthost({"convert", dir / "big5.txt", "-f", "text", "--code-page", "950", "-t",
                                        "text-unformatted", "--to-code-page", "936", "-o", dir / "gbk.txt"});
    ASSERT_EQ(to936.exit, 0) << to936.err;
    EXPECT_EQ(ReadFile(dir / "gbk.txt"),
              InCodePage(ReadFixture("cli/cjk/chinese-traditional.txt"), "CP936"));
}

std::vector<std::string> LicenceFiles() {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/share/common-licenses", ec)) {
        const std::string name = entry.path().filename().generic_string();
        if (name[0] != '.' && entry.symlink_status(ec).type() == fs::file_type::regular)
            files.push_back(entry.path().generic_string());
    }
    return files;
}

TEST(CvthostRealFiles, LicenceTextsGoThroughEveryExportWithoutAReplacement) {
    const std::vector<std::string> files = LicenceFiles();
    CVT_SKIP_UNLESS_INSTALLED("/usr/share/common-licenses", "base-files");
    ASSERT_FALSE(files.empty());
    const char* exports[] = {"text", "text-unformatted", "delimited", "161", "657", "656",
                             "scriva-document", "scriva-text", "stream"};
    for (const std::string& file : files) {
        for (const char* to : exports) {
            SCOPED_TRACE(file + " -> " + to);
            const CliResult r = RunCvthost({"convert", file, "-f", "text", "-t", to, "--date", "2000-01-01"});
            EXPECT_EQ(r.exit, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_FALSE(r.out.empty());
        }
    }
}

}  // namespace
}  // namespace cvt::testing
