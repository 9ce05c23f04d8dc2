#!/usr/bin/env python3
"""cvthost beside its peers on the same bytes, printed as one markdown table.

    bench/bench.py [--mb SIZE] [--big-mb SIZE] [--runs N] [--build DIR]

Makes its inputs (bench/make_inputs.py, SIZE MB each, 100 by default), then runs each
conversion and its peer alternately (A B A B ...), N pairs (3 by default), each under GNU time
for its peak RSS. A row shows cvthost's median MB/s and peak RSS, the peer's, the median of
the pair ratios (peer time / cvthost time: above 1 means cvthost is faster) and the target.
Further rows: the floor (a trivial host making the same calls, bench/floor_host.cpp), the peak
RSS on 1 MB and on --big-mb MB (1024 by default), and the batch mode with -j 1 and -j 8 over
eight files. Never run by the tests; the figures are for people (see bench/README.md).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def timed(command, stdin=None, stdout=None):
    """Wall seconds and peak RSS in KiB of one run."""
    report = tempfile.NamedTemporaryFile(delete=False)
    report.close()
    start = time.perf_counter()
    with open(stdin or os.devnull, "rb") as i, open(stdout or os.devnull, "wb") as o:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, stdin=i, stdout=o,
                       stderr=subprocess.DEVNULL, check=True)
    seconds = time.perf_counter() - start
    with open(report.name) as r:
        rss = int(r.read().split()[-1])
    os.unlink(report.name)
    return seconds, rss


def pair(a, b, runs):
    """Runs a and b alternately; the median figures of each and the median of b/a time ratios."""
    ta, tb, ra, rb, ratios = [], [], [], [], []
    for _ in range(runs):
        s1, m1 = timed(**a)
        s2, m2 = timed(**b)
        ta.append(s1), tb.append(s2), ra.append(m1), rb.append(m2), ratios.append(s2 / s1)
    return statistics.median(ta), max(ra), statistics.median(tb), max(rb), statistics.median(ratios)


def mbps(size, seconds):
    return f"{size / 1e6 / seconds:.0f}"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=float, default=100)
    parser.add_argument("--big-mb", type=float, default=1024)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    args = parser.parse_args()
    cvthost = os.path.join(args.build, "bin", "cvthost")
    lib = os.path.join(args.build, "lib")
    if not os.access(cvthost, os.X_OK):
        sys.exit(f"bench.py: build first ({cvthost} not found)")
    work = tempfile.mkdtemp(prefix="cvt-bench-")
    try:
        run(args, cvthost, lib, work)
    finally:
        shutil.rmtree(work)


def run(args, cvthost, lib, work):
    subprocess.run([sys.executable, os.path.join(HERE, "make_inputs.py"), work, str(args.mb)], check=True)
    f = lambda name: os.path.join(work, name)
    convert = lambda src, frm, to, *extra: [cvthost, "convert", src, "-f", frm, "-t", to, "-o", "-", "--quiet", *extra]
    subprocess.run(convert(f("prose-crlf.txt"), "text", "scriva-text") + ["-o", f("prose.wst")], check=True)
    floor = os.path.join(work, "floor_host")
    subprocess.run(["g++", "-m32", "-O2", "-std=c++20", "-I", ROOT, os.path.join(HERE, "floor_host.cpp"), "-ldl",
                    "-o", floor], check=True)
    mlr = shutil.which("mlr")
    py_csv = ("import csv,sys\nw=csv.writer(sys.stdout,lineterminator='\\r\\n')\n"
              "for r in csv.reader(sys.stdin): w.writerow(r)\n")

    rows = []  # (conversion, input, cvthost figures, peer label, peer figures, ratio, target)

    def compare(label, src, a, peer, b, target):
        size = os.path.getsize(src)
        t1, m1, t2, m2, ratio = pair(a, b, args.runs)
        rows.append(f"| {label} | {mbps(size, t1)} MB/s, {mib(m1)} | {peer} | {mbps(size, t2)} MB/s, {mib(m2)} "
                    f"| {ratio:.2f} | {target} |")

    text, cp932, cp1252, csvf, wst = f("prose-crlf.txt"), f("cp932.txt"), f("cp1252.txt"), f("data.csv"), f("prose.wst")
    compare("text -> scriva-text", text, {"command": convert(text, "text", "scriva-text")},
            "`iconv -f CP1252 -t UTF-16LE`", {"command": ["iconv", "-f", "CP1252", "-t", "UTF-16LE", text]}, ">= 1.0")
    compare("CP1252 text -> scriva-text", cp1252, {"command": convert(cp1252, "text", "scriva-text")},
            "`iconv -f CP1252 -t UTF-16LE`", {"command": ["iconv", "-f", "CP1252", "-t", "UTF-16LE", cp1252]},
            ">= 1.0")
    compare("CP932 text -> scriva-text", cp932,
            {"command": convert(cp932, "text", "scriva-text", "--code-page", "932")},
            "`iconv -f CP932 -t UTF-16LE`", {"command": ["iconv", "-f", "CP932", "-t", "UTF-16LE", cp932]}, ">= 1.0")
    compare("scriva-text -> text", text, {"command": convert(wst, "scriva-text", "text")},
            "`fold -w 65` on the text", {"command": ["fold", "-w", "65", text]}, ">= 0.5")
    compare("text -> text", text, {"command": convert(text, "text", "text")},
            "`fold -w 65`", {"command": ["fold", "-w", "65", text]}, ">= 0.5")
    compare("CSV -> CSV", csvf, {"command": convert(csvf, "csv", "csv")},
            "Python's csv", {"command": [sys.executable, "-c", py_csv], "stdin": csvf}, ">= 2.0")
    if mlr:
        compare("CSV -> CSV", csvf, {"command": convert(csvf, "csv", "csv")},
                "`mlr --csv cat` (several cores)",
                {"command": [mlr, "--csv", "--implicit-csv-header", "--headerless-csv-output",
                             "--allow-ragged-csv-input", "cat", csvf]}, ">= 1 per core")
    compare("CSV -> stream (dump)", csvf, {"command": convert(csvf, "csv", "stream")},
            "text -> stream (dump)", {"command": convert(text, "text", "stream")}, ">= 50 MB/s")
    compare("text -> scriva-text, one thread", text, {"command": convert(text, "text", "scriva-text", "--threads", "1")},
            "the same on two threads", {"command": convert(text, "text", "scriva-text", "--threads", "2")},
            "(the two-thread gain)")
    compare("text -> scriva-text, one thread (the floor)", text,
            {"command": convert(text, "text", "scriva-text", "--threads", "1")},
            "floor host, same calls",
            {"command": [floor, os.path.join(lib, "plaincnv.so"), "160", os.path.join(lib, "scrivatext.so"), "681"],
             "stdin": text}, "cvthost <= 1.3x floor: ratio >= 0.77")

    print(f"\n### cvthost beside its peers ({args.mb:g} MB inputs, medians of {args.runs} A B pairs)\n")
    print("| Conversion | cvthost | Peer | Peer's figures | Ratio (peer time / cvthost time) | Target |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print(row)

    # Memory: the same conversion on 1 MB and on the big file.
    small, big = f("small.txt"), f("big.txt")
    with open(text, "rb") as src, open(small, "wb") as out:
        out.write(src.read(1_000_000))
    with open(big, "wb") as out:
        chunk = open(text, "rb").read()
        while out.tell() < args.big_mb * 1e6:
            out.write(chunk)
    s_small, r_small = timed(convert(small, "text", "scriva-text"))
    s_big, r_big = timed(convert(big, "text", "scriva-text"))
    print(f"\n| Peak RSS, text -> scriva-text | 1 MB: {mib(r_small)} | {os.path.getsize(big) / 1e6:.0f} MB: "
          f"{mib(r_big)} ({mbps(os.path.getsize(big), s_big)} MB/s) | target < 8 MiB, flat |")
    os.unlink(big)

    # The batch mode over eight files.
    batch = []
    for i in range(8):
        name = f(f"batch{i}.txt")
        shutil.copyfile(text, name)
        batch.append(name)
    times = {}
    for jobs in (1, 8):
        out = f(f"out{jobs}")
        os.mkdir(out)
        times[jobs], _ = timed([cvthost, "convert", "-f", "text", "-t", "scriva-text", "--out-dir", out, "-j",
                                str(jobs), "--quiet", *batch])
        shutil.rmtree(out)
    print(f"| Batch, 8 files | -j 1: {times[1]:.2f} s | -j 8: {times[8]:.2f} s | {times[1] / times[8]:.1f}x "
          f"(target >= 6x where 8 cores are free; {os.cpu_count()} cores here) |")


if __name__ == "__main__":
    main()
