#!/usr/bin/env python3
"""Compares the rows of a CSV file with those of its delimited export.

usage: csv_rows.py ORIGINAL EXPORTED ORIGINAL_DELIMITER EXPORTED_DELIMITER

Both files are read with the csv module (quote character ", strict quoting), byte for byte as
Latin-1 so that every byte is one character. The export writes a line end inside a field as
CR LF (none at the start of a field) and a tab as the spaces up to the next tab stop, one every
5 columns, counted from the last line end on the export's line; the expected rows are the
original ones with that layout applied. Exits 0 when the rows agree, 1 with the first
difference otherwise.
"""
import csv
import sys


def read_rows(path, delimiter):
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.reader(f, delimiter=delimiter, quotechar='"', strict=True))


def laid_out(rows):
    """The rows as the export lays out their text. The column runs on over the record end
    (which ends no line) and restarts after each field end and each line end."""
    column = 0
    result = []
    for row in rows:
        fields = []
        for i, field in enumerate(row):
            if i > 0:
                column = 0
            text = []
            j = 0
            while j < len(field):
                c = field[j]
                if c == "\t":
                    n = 5 - column % 5
                    text.append(" " * n)
                    column += n
                elif c in "\r\n":
                    if c == "\r" and field[j + 1:j + 2] == "\n":
                        j += 1
                    if text:
                        text.append("\r\n")
                    column = 0
                else:
                    text.append(c)
                    column += 1
                j += 1
            fields.append("".join(text))
        result.append(fields)
    return result


def main():
    original, exported, in_delimiter, out_delimiter = sys.argv[1:5]
    expected = laid_out(read_rows(original, in_delimiter))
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
