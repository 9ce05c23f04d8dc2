// Reads a delimited export back through Python's csv module (csv_same_rows.py beside this
// file) and compares its rows with those of the original CSV file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {

// How both files are read: the field delimiter of each, what a line end inside a field of the
// original becomes in the export ("crlf", "lf" or "cr"), and whether both are UTF-8 text (a
// leading byte-order mark dropped) rather than bytes taken one character each.
struct CsvReading {
    const char* originalDelimiter = ",";
    const char* exportedDelimiter = ",";
    const char* lineEnd = "crlf";
    bool utf8 = false;
};

// The rows must agree field by field.
inline void ExpectSameCsvRows(const std::string& originalPath, const std::string& exportedPath,
                              const CsvReading& reading = {}) {
    const std::string command = std::string("python3 '") + CVT_SOURCE_DIR + "/tests/csv_same_rows.py' '" +
                                originalPath + "' '" + exportedPath + "' --delimiters '" +
                                reading.originalDelimiter + "' '" + reading.exportedDelimiter +
                                "' --line-end " + reading.lineEnd + (reading.utf8 ? " --utf-8" : "");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The same for exported bytes, written to a scratch file first.
inline void ExpectSameCsvRowsIn(const std::string& originalPath, const std::string& exported,
                                const CsvReading& reading = {}) {
    ScratchDir dir;
    const std::string path = dir / "exported.csv";
    WriteFile(path, exported);
    ExpectSameCsvRows(originalPath, path, reading);
}

}  // namespace cvt::testing
