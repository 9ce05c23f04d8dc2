#!/usr/bin/env python3
"""Compares the rows of a CSV file with those of its delimited export.

usage: csv_same_rows.py ORIGINAL EXPORTED [--delimiters ORIGINAL_DELIMITER EXPORTED_DELIMITER]
                        [--line-end crlf|lf|cr] [--utf-8] [--original-encoding ENCODING]

Both files are read with the csv module (quote character ", strict quoting), by default byte
for byte as Latin-1 so that every byte is one character; with --utf-8 as UTF-8 text, a leading
byte-order mark dropped. The delimiters are "," unless given. The export keeps every character
of a field, tabs included, and writes each line end inside a field (CR LF, CR or LF) as the
line end given: "lf" or "cr" when the export's record delimiter is that byte alone, "crlf"
(the default) otherwise. --original-encoding reads the original in another encoding (utf-16:
by its byte-order mark). Exits 0 when the rows agree, 1 with the first difference otherwise.
"""
import argparse
import csv
import re
import sys

LINE_ENDS = {"crlf": "\r\n", "lf": "\n", "cr": "\r"}


def read_rows(path, delimiter, encoding):
    with open(path, newline="", encoding=encoding) as f:
        return list(csv.reader(f, delimiter=delimiter, quotechar='"', strict=True))


def laid_out(rows, line_end):
    """The rows as the export writes their text: each line end inside a field as line_end."""
    return [[re.sub(r"\r\n|\r|\n", line_end, field) for field in row] for row in rows]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("original")
    parser.add_argument("exported")
    parser.add_argument("--delimiters", nargs=2, default=[",", ","])
    parser.add_argument("--line-end", choices=LINE_ENDS, default="crlf")
    parser.add_argument("--utf-8", dest="utf8", action="store_true")
    parser.add_argument("--original-encoding")
    args = parser.parse_args()
    encoding = "utf-8-sig" if args.utf8 else "latin-1"
    in_delimiter, out_delimiter = args.delimiters
    expected = laid_out(read_rows(args.original, in_delimiter, args.original_encoding or encoding),
                        LINE_ENDS[args.line_end])
    actual = read_rows(args.exported, out_delimiter, encoding)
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
