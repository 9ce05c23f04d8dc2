#!/usr/bin/env python3
"""Files per second on many small files: cvthost's batch mode beside xargs running iconv, and
beside one cvthost process per file (the shape of a batch that starts a process for each file).

    bench/batch.py [--counts 2000,20000] [--size BYTES] [--jobs 1,8] [--runs N] [--build DIR]
                   [--before DIR]

Makes each set of files with bench/make_small_files.py (real texts cut at line ends, about
--size bytes each, 3000 by default), then converts every set text -> scriva-text to a fresh
folder, in rounds (each command once a round, N rounds, 3 by default), for each -j / -P:

- cvthost convert -f text -t scriva-text --out-dir OUT -j N FILE...
- xargs -P N, one cvthost convert -f text -t scriva-text FILE -o OUT/NAME.wst per file
- xargs -P N, one iconv -c -f UTF-8 -t UTF-16LE -o OUT/NAME FILE per file (the same characters
  as 16-bit values; most of the texts are UTF-8, which cvthost finds and reads as such)

With --before, the batch of another build (of an earlier tree, say) runs beside it too.
A row shows the median files per second of each and the median of the round-by-round ratios
(above 1: the batch is faster). The batch's outputs are checked byte for byte against those of
one process per file. Progress goes to standard error, the table to standard output. Never run
by the tests; the figures are for people (see bench/README.md).
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def say(message):
    print(message, file=sys.stderr, flush=True)


def wall(argv, cwd=None):
    """Seconds that a command takes, its output thrown away; fails loudly on a bad exit."""
    start = time.monotonic()
    result = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    if result.returncode not in (0, 123):  # 123: xargs saw a failing iconv (-c still exits 1)
        sys.exit(f"batch bench: {' '.join(argv[:6])} ...: exit {result.returncode}: {result.stderr[-500:]!r}")
    return seconds


def batch_argv(cvthost, files, out, jobs):
    return [cvthost, "convert", "-f", "text", "-t", "scriva-text", "--out-dir", out, "-j", str(jobs), "--quiet"] + files


def commands(cvthost, before, files, names, out, jobs):
    """The commands of a row, each writing into out (emptied before every run)."""
    batch = batch_argv(cvthost, files, out, jobs)
    each = ["sh", "-c", f'printf "%s\\0" "$@" | xargs -0 -P {jobs} -I{{}} "{cvthost}" convert -f text -t scriva-text '
            f'--quiet {{}} -o "{out}/{{}}.wst"', "sh"] + names
    iconv = ["sh", "-c", f'printf "%s\\0" "$@" | xargs -0 -P {jobs} -I{{}} iconv -c -f UTF-8 -t UTF-16LE '
             f'-o "{out}/{{}}" {{}}', "sh"] + names
    found = {"batch": batch, "each": each, "iconv": iconv}
    if before:
        found["before"] = batch_argv(before, files, out, jobs)
    return found


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="2000,20000")
    parser.add_argument("--size", type=int, default=3000)
    parser.add_argument("--jobs", default="1,8")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--before", help="the build folder of another tree, whose batch runs beside")
    args = parser.parse_args()
    cvthost = os.path.abspath(os.path.join(args.build, "bin", "cvthost"))
    before = os.path.abspath(os.path.join(args.before, "bin", "cvthost")) if args.before else None
    for program in filter(None, (cvthost, before)):
        if not os.access(program, os.X_OK):
            sys.exit(f"batch bench: build cvthost first ({program})")
    work = tempfile.mkdtemp(prefix="cvt-batch-bench-")
    rows = []
    try:
        for count in (int(c) for c in args.counts.split(",")):
            source = os.path.join(work, f"in-{count}")
            subprocess.run([sys.executable, os.path.join(HERE, "make_small_files.py"), source, "--count", str(count),
                            "--size", str(args.size)], check=True)
            names = sorted(os.listdir(source))
            files = [os.path.join(source, n) for n in names]
            out = os.path.join(work, "out")
            for jobs in (int(j) for j in args.jobs.split(",")):
                cmds = commands(cvthost, before, files, names, out, jobs)
                times = {name: [] for name in cmds}
                for run in range(args.runs):
                    for name, argv in cmds.items():
                        say(f"{count} files, -j {jobs}, round {run + 1}: {name}")
                        fresh(out)
                        times[name].append(wall(argv, cwd=source))
                        if name == "batch" and run == 0:
                            kept = os.path.join(work, "kept")
                            shutil.rmtree(kept, ignore_errors=True)
                            shutil.move(out, kept)
                        if name == "each" and run == 0:
                            same = filecmp.cmpfiles(kept, out, [n + ".wst" for n in names], shallow=False)
                            if same[1] or same[2]:
                                sys.exit(f"batch bench: the batch's output differs on {(same[1] + same[2])[:5]}")
                rows.append((count, jobs, times))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"Files per second, text -> scriva-text, about {args.size} bytes a file, median of {args.runs} rounds\n")
    extra = " | --before's --out-dir | vs --before" if before else ""
    print("| files | -j / -P | cvthost --out-dir | one cvthost per file | xargs iconv | vs one per file | vs iconv"
          + extra + " |")
    print("|---:|---:|---:|---:|---:|---:|---:" + ("|---:|---:" if before else "") + "|")
    for count, jobs, t in rows:
        rate = {name: count / statistics.median(v) for name, v in t.items()}
        ratio = {name: statistics.median(o / b for o, b in zip(v, t["batch"])) for name, v in t.items()}
        line = (f"| {count} | {jobs} | {rate['batch']:.0f} | {rate['each']:.0f} | {rate['iconv']:.0f} | "
                f"{ratio['each']:.1f}x | {ratio['iconv']:.1f}x")
        if before:
            line += f" | {rate['before']:.0f} | {ratio['before']:.1f}x"
        print(line + " |")


if __name__ == "__main__":
    main()
