// The platform layer's paths and command lines, as the host and cvthost use them: a module is
// named by its file whichever separator its path uses, and every argument reaches cvthost as
// it was given (on Windows through the one quoting routine that builds a command line).
#include <gtest/gtest.h>

#include <string>

#include "host/module.h"
#include "host/platform.h"
#include "tests/cli/cvthost_runner.h"

namespace cvt {
namespace {

TEST(PlatformPaths, AModuleIsNamedByItsFileWhateverTheSeparators) {
    std::vector<std::string> folders = {CVT_MODULE_DIR};
#ifdef _WIN32
    // Windows takes a backslash as well as a slash, and mixed.
    std::string backslashed = CVT_MODULE_DIR;
    for (char& c : backslashed) {
        if (c == '/') c = '\\';
    }
    folders.push_back(backslashed);
    folders.push_back(std::string(CVT_MODULE_DIR) + "\\.");
#endif
    for (const std::string& folder : folders) {
        const std::string separator = folder.find('\\') != std::string::npos ? "\\" : "/";
        for (const char* name : {"plaincnv", "scrivatext"}) {
            const std::string path = folder + separator + name + platform::kModuleSuffix;
            std::string error;
            const auto module = DriverModule::Load(path, &error);
            ASSERT_TRUE(module) << error;
            EXPECT_EQ(module->name(), name) << path;
            EXPECT_EQ(module->path(), path);
        }
    }
}

// Every place that splits a path goes through these: the folder part, whether a path can be put
// after a folder, and a name joined to a folder. Linux knows '/' alone; Windows takes either
// separator, mixed, and a drive in front.
TEST(PlatformPaths, PathsSplitAndJoinAsTheirPlatformReadsThem) {
    const struct {
        const char* path;
        size_t folder;
        bool relative;
    } kPaths[] = {
        {"", 0, true},
        {"a.txt", 0, true},
        {"dir/a.txt", 4, true},
        {"../in/a.csv", 6, true},
        {"out/", 4, true},
        {"/", 1, false},
        {"/x/y.txt", 3, false},
        {"a//b", 3, true},
#ifdef _WIN32
        {"C:\\docs\\letter.txt", 8, false},
        {"..\\in\\a.csv", 6, true},
        {"out\\", 4, true},
        {"C:/x/y", 5, false},
        {"C:\\x/y\\z.txt", 7, false},
        {"C:a.txt", 2, false},
        {"c:", 2, false},
        {"\\x\\a.txt", 3, false},
        {"\\\\server\\share\\a.txt", 15, false},
        {"1:a.txt", 0, true},
#else
        {"C:\\docs\\letter.txt", 0, true},
        {"dir\\a.txt", 0, true},
        {"C:a.txt", 0, true},
#endif
    };
    for (const auto& p : kPaths) {
        EXPECT_EQ(platform::FolderLength(p.path), p.folder) << p.path;
        EXPECT_EQ(platform::IsRelative(p.path), p.relative) << p.path;
    }
    const struct {
        const char* folder;
        const char* joined;
    } kJoins[] = {
#ifdef _WIN32
        {"out", "out\\a.txt"},  // no separator yet: the platform's own
        {"/", "/a.txt"},
        {"out/", "out/a.txt"},
        {"out\\", "out\\a.txt"},
        {"C:\\docs", "C:\\docs\\a.txt"},
        {"C:/x/y", "C:/x/y/a.txt"},
        {"C:/x\\y", "C:/x\\y\\a.txt"},
        {"C:", "C:a.txt"},
        {"C:\\", "C:\\a.txt"},
#else
        {"out", "out/a.txt"},
        {"/", "/a.txt"},
        {"out/", "out/a.txt"},
        {"out\\", "out\\/a.txt"},
#endif
    };
    for (const auto& j : kJoins) EXPECT_EQ(platform::JoinPath(j.folder, "a.txt"), j.joined) << j.folder;
}

// cvthost names a missing input as it was given (a control character escaped), so each name
// must arrive unchanged: spaces, tabs and quotes, and backslashes before a quote, before a space
// and at the end.
TEST(PlatformCommandLine, EveryArgumentReachesCvthostUnchanged) {
    const struct {
        const char* given;
        const char* shown;
    } kNames[] = {
        {"plain", "plain"},
        {"with space", "with space"},
        {"tab\there", "tab\\x09here"},
        {"quote\"inside", "quote\"inside"},
        {"\"", "\""},
        {"back\\slash", "back\\slash"},
        {"back\\\\\"quote", "back\\\\\"quote"},
        {"ends\\", "ends\\"},
        {"ends with space\\\\", "ends with space\\\\"},
    };
    for (const auto& name : kNames) {
        const testing::CliResult r = testing::RunCvthost({"convert", name.given, "-f", "text", "-t", "text"});
        EXPECT_EQ(r.exit, 1) << name.given;
        EXPECT_EQ(r.err.rfind(std::string("cvthost: ") + name.shown + ": ", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace cvt
