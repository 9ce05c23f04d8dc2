// Reads a delimited export back through Python's csv module (csv_same_rows.py beside this
// file) and compares its rows with those of the original CSV file. Windows has no Python: there
// the export is held to the digest of the bytes that the csv module accepted on Linux, which the
// Linux run checks as well, so both platforms check the very same bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cli/cvthost_runner.h"
#include "tests/digest.h"

namespace cvt::testing {

// How both files are read: the field delimiter of each, what a line end inside a field of the
// original becomes in the export ("crlf", "lf" or "cr"), and whether both are UTF-8 text (a
// leading byte-order mark dropped) rather than bytes taken one character each.
struct CsvReading {
    const char* originalDelimiter = ",";
    const char* exportedDelimiter = ",";
    const char* lineEnd = "crlf";
    bool utf8 = false;
    const char* originalEncoding = nullptr;  // the original's own, when it differs ("utf-16")
};

// The rows must agree field by field (Linux), and the exported bytes must have exportedDigest
// (both platforms); when the export changes on purpose, the Linux run says the new digest. An
// original that a package installs changes with the package and has no digest (nullptr): the
// caller checks its export on Windows another way.
inline void ExpectSameCsvRows([[maybe_unused]] const std::string& originalPath, const std::string& exportedPath,
                              const char* exportedDigest, [[maybe_unused]] const CsvReading& reading = {}) {
    if (exportedDigest != nullptr) {
        EXPECT_EQ(Digest(ReadFile(exportedPath)), exportedDigest)
            << exportedPath << ": not the bytes that Python's csv module read back on Linux";
    }
#ifndef _WIN32
    const std::string command = std::string("python3 '") + CVT_SOURCE_DIR + "/tests/csv_same_rows.py' '" +
                                originalPath + "' '" + exportedPath + "' --delimiters '" +
                                reading.originalDelimiter + "' '" + reading.exportedDelimiter +
                                "' --line-end " + reading.lineEnd + (reading.utf8 ? " --utf-8" : "") +
                                (reading.originalEncoding != nullptr ? std::string(" --original-encoding ") +
                                                                           reading.originalEncoding
                                                                     : std::string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
}

// The same for exported bytes, written to a scratch file first.
inline void ExpectSameCsvRowsIn(const std::string& originalPath, const std::string& exported,
                                const char* exportedDigest, const CsvReading& reading = {}) {
    ScratchDir dir;
    const std::string path = dir / "exported.csv";
    WriteFile(path, exported);
    ExpectSameCsvRows(originalPath, path, exportedDigest, reading);
}

}  // namespace cvt::testing
