#!/usr/bin/env python3
"""Compares the rows of a CSV file with those of its delimited export.

usage: csv_same_rows.py ORIGINAL ORIGINAL_DELIMITER EXPORTED EXPORTED_DELIMITER LINE_END

The delimiters and LINE_END are given in hexadecimal bytes. Both files are read with the csv
module (quote character ", strict quoting), byte for byte as Latin-1 so that every byte is one
character. Every line end inside a field of the original (CR LF, CR or LF) is taken as LINE_END,
the bytes that the export writes for it; everything else, tabs included, must be the same.
Exits 0 when the rows agree, 1 with the first difference otherwise.
"""
import csv
import re
import sys


def read_rows(path, delimiter):
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.reader(f, delimiter=delimiter, quotechar='"', strict=True))


def main():
    original, in_delimiter, exported, out_delimiter, line_end = sys.argv[1:6]
    text = lambda h: bytes.fromhex(h).decode("latin-1")
    line_end = text(line_end)
    expected = [[re.sub(r"\r\n|\r|\n", line_end, field) for field in row]
                for row in read_rows(original, text(in_delimiter))]
    actual = read_rows(exported, text(out_delimiter))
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
