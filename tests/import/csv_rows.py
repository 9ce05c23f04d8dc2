#!/usr/bin/env python3
"""Prints the rows that Python's csv module reads from a file, one row a line, each field as
'x' followed by the hex of its bytes (so an empty field is a lone 'x'), fields separated by one
space. Usage: csv_rows.py FILE DELIMITER QUOTE (QUOTE empty: no quoting)."""
import csv
import sys

path, delimiter, quote = sys.argv[1], sys.argv[2], sys.argv[3]
with open(path, newline="", encoding="latin-1") as f:
    if quote:
        reader = csv.reader(f, delimiter=delimiter, quotechar=quote, doublequote=True)
    else:
        reader = csv.reader(f, delimiter=delimiter, quoting=csv.QUOTE_NONE)
    for row in reader:
        print(" ".join("x" + field.encode("latin-1").hex() for field in row))
