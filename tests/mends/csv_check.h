// Compares the rows of a CSV file with those of its delimited export through Python's csv
// module (csv_same_rows.py beside this file), for the tests of the delimited mends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {

inline std::string FixturePath(const std::string& name) {
    return std::string(CVT_FIXTURE_DIR) + "/" + name;
}

inline bool FileExists(const std::string& path) { return Exists(path); }

// Writes the exported bytes to a scratch file and has the csv module read both files: the rows
// must agree field by field, with every line end inside a field of the original taken as
// lineEnd (the bytes that the export writes for a line end inside a field).
inline void ExpectSameCsvRows(const std::string& originalPath, const char* originalDelimiter,
                              const std::string& exported, const char* exportedDelimiter,
                              const char* lineEnd, const std::string& name) {
    ScratchDir dir;
    const std::string path = dir / (name + ".csv");
    WriteFile(path, exported);
    auto arg = [](const std::string& s) {
        std::string hex;
        for (unsigned char c : s) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    };
    const std::string command = std::string("python3 ") + CVT_SOURCE_DIR +
                                "/tests/mends/csv_same_rows.py '" + originalPath + "' " +
                                arg(originalDelimiter) + " '" + path + "' " + arg(exportedDelimiter) +
                                " " + arg(lineEnd);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace cvt::testing
