// cvthost writing onto symbolic links: the file behind the links is replaced and the links stay.
// Symbolic links that a user makes are a Unix feature (on Windows they need a privilege, and
// cvthost there replaces a link itself), so these tests are built on Linux only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

std::string LinkText(const std::string& path) {
    char text[4096];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? std::string() : std::string(text, static_cast<size_t>(n));
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class CvthostOutputLinks : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir / "in.txt", "Hello\r\n");
        mkdir((dir / "real").c_str(), 0755);
    }

    CliResult Convert(const std::string& output) {
        return RunCvthost({"convert", dir / "in.txt", "-f", "text", "-t", "text", "-o", output});
    }

    // Only the expected names in a folder: no temporary file left behind.
    void ExpectEntries(const std::string& folder, std::vector<std::string> names) {
        std::vector<std::string> found;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") found.push_back(e->d_name);
            closedir(d);
        }
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names) << folder;
    }

    ScratchDir dir;
};

TEST_F(CvthostOutputLinks, AChainOfLinksIsWrittenThroughAndKeepsTheTargetsMode) {
    // out.txt -> hop (relative) -> real/target.txt (relative to hop's folder)
    WriteFile(dir / "real/target.txt", "old contents");
    chmod((dir / "real/target.txt").c_str(), 0640);
    ASSERT_EQ(symlink("real/target.txt", (dir / "hop").c_str()), 0);
    ASSERT_EQ(symlink("hop", (dir / "out.txt").c_str()), 0);
    const CliResult r = Convert(dir / "out.txt");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(IsLink(dir / "out.txt"));
    EXPECT_TRUE(IsLink(dir / "hop"));
    EXPECT_EQ(LinkText(dir / "out.txt"), "hop");
    EXPECT_EQ(ReadFile(dir / "real/target.txt"), "Hello\r\n");
    struct stat st;
    ASSERT_EQ(stat((dir / "real/target.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ExpectEntries(dir / "real", {"target.txt"});
    ExpectEntries(dir.path(), {"in.txt", "real", "hop", "out.txt"});
}

TEST_F(CvthostOutputLinks, AnAbsoluteLinkIntoAnotherFolderIsWrittenThrough) {
    WriteFile(dir / "real/target.txt", "old");
    ASSERT_EQ(symlink((dir / "real/target.txt").c_str(), (dir / "out.txt").c_str()), 0);
    const CliResult r = Convert(dir / "out.txt");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(IsLink(dir / "out.txt"));
    EXPECT_EQ(ReadFile(dir / "real/target.txt"), "Hello\r\n");
    ExpectEntries(dir / "real", {"target.txt"});
}

TEST_F(CvthostOutputLinks, ADanglingLinkCreatesTheFileItNames) {
    ASSERT_EQ(symlink("real/new.txt", (dir / "out.txt").c_str()), 0);
    CliResult r = Convert(dir / "out.txt");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(IsLink(dir / "out.txt"));
    EXPECT_EQ(ReadFile(dir / "real/new.txt"), "Hello\r\n");
    // A link into a folder that does not exist cannot be written, and is left as it was.
    ASSERT_EQ(symlink("missing/new.txt", (dir / "nowhere.txt").c_str()), 0);
    r = Convert(dir / "nowhere.txt");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(dir / "nowhere.txt" + ": cannot be written: No such file or directory"), std::string::npos)
        << r.err;
    EXPECT_EQ(LinkText(dir / "nowhere.txt"), "missing/new.txt");
}

TEST_F(CvthostOutputLinks, ALoopOfLinksIsAnErrorAndNothingIsWritten) {
    ASSERT_EQ(symlink("b", (dir / "a").c_str()), 0);
    ASSERT_EQ(symlink("a", (dir / "b").c_str()), 0);
    const CliResult r = Convert(dir / "a");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(dir / "a" + ": Too many levels of symbolic links"), std::string::npos) << r.err;
    EXPECT_EQ(LinkText(dir / "a"), "b");
    ExpectEntries(dir.path(), {"in.txt", "real", "a", "b"});
}

}  // namespace
}  // namespace cvt::testing
#endif
