#!/usr/bin/env python3
"""Compares the rows of a CSV file with those of its delimited export.

usage: csv_rows.py ORIGINAL EXPORTED ORIGINAL_DELIMITER EXPORTED_DELIMITER [LINE_END]

Both files are read with the csv module (quote character ", strict quoting), byte for byte as
Latin-1 so that every byte is one character. The export keeps every character of a field, tabs
included, and writes each line end inside a field (CR LF, CR or LF) as LINE_END: "lf" or "cr"
when the export's record delimiter is that byte alone, "crlf" (the default) otherwise. Exits 0
when the rows agree, 1 with the first difference otherwise.
"""
import csv
import re
import sys

LINE_ENDS = {"crlf": "\r\n", "lf": "\n", "cr": "\r"}


def read_rows(path, delimiter):
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.reader(f, delimiter=delimiter, quotechar='"', strict=True))


def laid_out(rows, line_end):
    """The rows as the export writes their text: each line end inside a field as line_end."""
    return [[re.sub(r"\r\n|\r|\n", line_end, field) for field in row] for row in rows]


def main():
    original, exported, in_delimiter, out_delimiter = sys.argv[1:5]
    line_end = LINE_ENDS[sys.argv[5] if len(sys.argv) > 5 else "crlf"]
    expected = laid_out(read_rows(original, in_delimiter), line_end)
    actual = read_rows(exported, out_delimiter)
    for n, (e, a) in enumerate(zip(expected, actual)):
        if e != a:
            print(f"row {n} differs:\n expected {e!r}\n actual   {a!r}")
            return 1
    if len(expected) != len(actual):
        print(f"{len(expected)} rows expected, {len(actual)} read")
        return 1
    print(f"{len(actual)} rows agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
