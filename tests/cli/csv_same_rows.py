#!/usr/bin/env python3
"""Compares the rows that Python's csv module reads from a CSV file and from cvthost's
delimited export of it.

usage: csv_same_rows.py ORIGINAL EXPORTED lf|crlf

Both are read as UTF-8 (a leading byte-order mark dropped) with the csv module's default
dialect. The documented difference is allowed: a line end inside a field comes back as the
export's record delimiter when that is LF alone (lf), and as CR LF otherwise (crlf). Exits 0 when the rows agree, 1 with the first
difference otherwise.
"""
import csv
import io
import re
import sys

def rows(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        return list(csv.reader(io.StringIO(f.read(), newline="")))


def main():
    line_end = {"lf": "\n", "crlf": "\r\n"}[sys.argv[3]]
    expected = [[re.sub(r"\r\n|\r|\n", line_end, field) for field in row]
                for row in rows(sys.argv[1])]
    actual = rows(sys.argv[2])
    for n, (e, a) in enumerate(zip(expected, actual)):
        if e != a:
            print(f"row {n} differs:\n expected {e!r}\n actual   {a!r}")
            return 1
    if len(expected) != len(actual):
        print(f"{len(expected)} rows expected, {len(actual)} read")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
