#!/usr/bin/env python3
"""Writes COUNT small text files of about SIZE bytes into FOLDER, cut at line ends from real
texts that nobody here wrote (licences and package documentation below /usr/share), for the
files-per-second rows of bench/batch.py. The same machine gives the same files on every run:
the texts are taken in sorted order and cut in order, and the set repeats when it runs out.

Usage: bench/make_small_files.py FOLDER [--count N] [--size BYTES]
"""
import argparse
import gzip
import os
import sys

SOURCES = ["/usr/share/common-licenses", "/usr/share/doc"]


def texts():
    """Real text files, in a fixed order: plain files and gzipped ones, neither binary nor empty."""
    for root in SOURCES:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    if name.endswith(".gz"):
                        with gzip.open(path, "rb") as f:
                            data = f.read(1 << 20)
                    else:
                        with open(path, "rb") as f:
                            data = f.read(1 << 20)
                except OSError:
                    continue
                if data and b"\0" not in data[:4096] and not data.startswith(b"%PDF"):
                    yield data


def pieces(size):
    """Consecutive pieces of about size bytes from each text, each ended at a line end."""
    while True:
        found = False
        for data in texts():
            start = 0
            while start < len(data):
                end = data.find(b"\n", start + size)
                end = len(data) if end < 0 else end + 1
                if end - start >= size // 4:
                    found = True
                    yield data[start:end]
                start = end
        if not found:
            sys.exit("make_small_files: no text found below " + " ".join(SOURCES))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--size", type=int, default=3000)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    made = 0
    for piece in pieces(args.size):
        with open(os.path.join(args.folder, "%06d" % made), "wb") as f:
            f.write(piece)
        made += 1
        if made == args.count:
            break


if __name__ == "__main__":
    main()
