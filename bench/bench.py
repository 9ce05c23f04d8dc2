#!/usr/bin/env python3
"""cvthost beside its peers on the same bytes, printed as one markdown table.

    bench/bench.py [--mb SIZE] [--big-mb SIZE] [--runs N] [--jobs N] [--build DIR] [--no-profile]

Makes its inputs (bench/make_inputs.py, SIZE MB each, 100 by default, and the Scriva files
made from them by cvthost), then runs each conversion with `--threads 1`, as cvthost runs it
by default, and beside its peers, in rounds (A B A B ...: N rounds, 3 by default), each run
under GNU time for its CPU time and peak RSS. A row shows the medians of each command and the
median of the round-by-round ratios (peer time / cvthost time: above 1 means cvthost is
faster), the target and whether it is met. Further rows: the floor (a trivial host making the
same calls, bench/floor_host.cpp), and the batch mode with -j 1 and -j 8 over eight files.
The last column is cvthost's peak RSS on 1 MB, on SIZE and on --big-mb MB (1024 by default:
the inputs repeated; these runs go --jobs at a time, 4 by default, after the timed ones).
With valgrind at hand (and without --no-profile), a column shows where each conversion's
instructions go: callgrind's instructions per byte of a long file (one thread, the difference of
a 1 MB and a 3 MB run) by layer, as bench/profile.py counts them.

Progress goes to standard error, the table to standard output. Never run by the tests; the
figures are for people (see bench/README.md).
"""
import argparse
import concurrent.futures
import hashlib
import importlib.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
START = time.monotonic()

# Peak RSS target: under this, and the big input's figure at most FLAT_KIB above the timed
# input's. (Not above the 1 MB one's: by default an input under 2 MiB runs on one thread and a
# larger one on two, whose packet blocks and second driver instance take about 1 MiB more; the
# timed and the big inputs run alike, so their difference is what the size alone costs.)
RSS_LIMIT_KIB = 8 * 1024
FLAT_KIB = 1024

PY_CSV = (
    "import csv, io, sys\n"
    "i = io.TextIOWrapper(sys.stdin.buffer, encoding='latin-1', newline='')\n"
    "o = io.TextIOWrapper(sys.stdout.buffer, encoding='latin-1', newline='')\n"
    "csv.writer(o, lineterminator='\\r\\n').writerows(csv.reader(i))\n"
    "o.flush()\n"
)


def say(message):
    print(f"[{time.monotonic() - START:6.0f} s] {message}", file=sys.stderr, flush=True)


@dataclass
class Run:
    wall: float    # seconds
    cpu: float     # user + system seconds
    rss: int       # peak resident set, KiB


def timed(argv, stdin=None, output=None):
    """One run of argv under GNU time; its standard output goes to output (or nowhere)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report, \
            tempfile.TemporaryFile("w+") as errors, \
            open(stdin or os.devnull, "rb") as source, open(output or os.devnull, "wb") as sink:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report.name] + argv,
                                stdin=source, stdout=sink, stderr=errors).returncode
        wall = time.perf_counter() - start
        if status != 0:
            errors.seek(0)
            sys.exit(f"bench.py: exit status {status} from: {' '.join(argv)}\n{errors.read()[-2000:]}")
        user, system, rss = report.read().split()[-3:]
    return Run(wall, float(user) + float(system), int(rss))


class LoadWatch:
    """Samples the one-minute load average every few seconds while the benchmark runs."""

    def __init__(self):
        self.samples = [os.getloadavg()[0]]
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while not self.stop.wait(5):
            self.samples.append(os.getloadavg()[0])

    def summary(self):
        s = sorted(self.samples)
        return f"{s[0]:.1f} to {s[-1]:.1f} (median {statistics.median(s):.1f})"


@dataclass(frozen=True)
class Target:
    text: str                   # as printed, e.g. "default >= 1.0"
    figure: str = ""            # which figure: ratio-one, ratio-default, cpu-default, mbps-default
    limit: float = 0.0          # the figure must be at least this
    also: tuple = ()            # further (figure, limit) pairs that must be met as well


NO_TARGET = Target("none set")


@dataclass
class Peer:
    label: str
    argv: list
    source: str                 # the file it reads, whose size its MB/s is of
    stdin: bool = False         # the file is given on standard input, not as the last argument
    target: Target = NO_TARGET
    runs: list = field(default_factory=list)


@dataclass
class Conversion:
    label: str
    source: str                 # input file name, in the work folder
    options: list               # cvthost options after the input, without -o and --threads
    peers: list
    command: str = "convert"
    one: list = field(default_factory=list)       # runs with --threads 1
    default: list = field(default_factory=list)   # runs as cvthost runs by default
    rss: dict = field(default_factory=dict)       # size label -> peak RSS in KiB, default threads
    layers: dict = field(default_factory=dict)    # layer -> instructions per further byte, one thread


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.cvthost = os.path.join(args.build, "bin", "cvthost")
        self.lib = os.path.join(args.build, "lib")
        self.notes = []
        self.load = LoadWatch()

    def path(self, name, folder=""):
        return os.path.join(self.work, folder, name)

    def cvthost_argv(self, c, source, threads=None, output="-"):
        argv = [self.cvthost, c.command, source, *c.options, "-o", output, "--quiet"]
        return argv + (["--threads", threads] if threads else [])

    # Inputs ----------------------------------------------------------------------------------

    def make_inputs(self, folder, mb):
        os.makedirs(self.path("", folder), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_inputs.py"), self.path("", folder), str(mb)],
                       check=True)
        making = [subprocess.Popen([self.cvthost, "convert", self.path(text + ".txt", folder), "-f", "text", "-t",
                                    "scriva-text", *options, "-o", self.path(text + ".wst", folder), "--quiet"])
                  for text, options in (("prose-crlf", []), ("cp1252", []), ("cp932", ["--code-page", "932"]))]
        if any([p.wait() != 0 for p in making]):
            sys.exit("bench.py: cvthost could not make the Scriva inputs")

    def build_floor(self):
        floor = self.path("floor_host")
        subprocess.run(["g++", "-m32", "-O2", "-fno-pie", "-no-pie", "-std=c++20", "-I", ROOT,
                        os.path.join(HERE, "floor_host.cpp"), "-ldl", "-o", floor], check=True)
        return [floor, os.path.join(self.lib, "plaincnv.so"), "160", os.path.join(self.lib, "scrivatext.so"),
                "681"]

    def conversions(self, floor):
        p = self.path
        to_wst = Target("default >= 0.9, `--threads 1` >= 0.65", "ratio-default", 0.9, (("ratio-one", 0.65),))
        iconv = lambda frm, to, name, target=to_wst: Peer(f"`iconv -f {frm} -t {to}`",
                                                          ["iconv", "-f", frm, "-t", to, p(name)], p(name),
                                                          target=target)
        fold = lambda name: Peer(f"`fold -w 65` on {name}", ["fold", "-w", "65", p(name)], p(name),
                                 target=Target("default >= 0.5", "ratio-default", 0.5))
        to_text = ["-f", "text", "-t", "text"]
        rows = [
            Conversion("text -> scriva-text", "prose-crlf.txt", ["-f", "text", "-t", "scriva-text"], [
                iconv("CP1252", "UTF-16LE", "prose-crlf.txt"),
                Peer("the floor: a trivial host, the same calls", floor, p("prose-crlf.txt"), stdin=True,
                     target=Target("`--threads 1` >= 0.77 (at most 1.3x the floor's time)", "ratio-one", 0.77))]),
            Conversion("text -> scriva-text", "prose-lf.txt", ["-f", "text", "-t", "scriva-text"],
                       [iconv("CP1252", "UTF-16LE", "prose-lf.txt")]),
            Conversion("CP1252 text -> scriva-text", "cp1252.txt", ["-f", "text", "-t", "scriva-text"],
                       [iconv("CP1252", "UTF-16LE", "cp1252.txt")]),
            Conversion("CP932 text -> scriva-text", "cp932.txt",
                       ["-f", "text", "-t", "scriva-text", "--code-page", "932"],
                       [iconv("CP932", "UTF-16LE", "cp932.txt")]),
            Conversion("UTF-8 text -> scriva-text", "utf8.txt", ["-f", "text", "-t", "scriva-text"],
                       [iconv("UTF-8", "UTF-16LE", "utf8.txt", Target("default >= 0.5", "ratio-default", 0.5))]),
            Conversion("scriva-text -> text", "prose-crlf.wst", ["-f", "scriva-text", "-t", "text"],
                       [fold("prose-crlf.txt")]),
            Conversion("scriva-text -> text (CP1252)", "cp1252.wst", ["-f", "scriva-text", "-t", "text"],
                       [fold("cp1252.txt")]),
            Conversion("scriva-text -> text (CP932)", "cp932.wst",
                       ["-f", "scriva-text", "-t", "text", "--code-page", "932"], [fold("cp932.txt")]),
            Conversion("text -> text", "prose-crlf.txt", to_text, [fold("prose-crlf.txt")]),
            Conversion("text -> text", "prose-lf.txt", to_text, [fold("prose-lf.txt")]),
            Conversion("UTF-8 text -> text (UTF-8 out)", "utf8.txt", to_text,
                       [iconv("UTF-8", "CP1252", "utf8.txt", NO_TARGET)]),
            Conversion("CSV -> CSV", "data.csv", ["-f", "csv", "-t", "csv"], [
                Peer("Python's csv module", [sys.executable, "-c", PY_CSV], p("data.csv"), stdin=True,
                     target=Target("default >= 2.0", "ratio-default", 2.0))]),
            Conversion("CSV -> stream (dump)", "data.csv", ["-f", "csv"], [
                Peer("text -> stream (dump), default", [self.cvthost, "dump", p("prose-crlf.txt"), "-f", "text",
                                                        "-o", "-", "--quiet"], p("prose-crlf.txt"),
                     target=Target("default >= 50 MB/s", "mbps-default", 50))], command="dump"),
        ]
        mlr = shutil.which("mlr")
        csv_row = rows[-2]
        if mlr:
            csv_row.peers.append(Peer("`mlr --csv cat` (several cores)",
                                      [mlr, "--csv", "--implicit-csv-header", "--headerless-csv-output",
                                       "--allow-ragged-csv-input", "--ors", "crlf", "cat", p("data.csv")],
                                      p("data.csv"),
                                      target=Target("per core used, default >= 1.0", "cpu-default", 1.0)))
        else:
            self.notes.append("Miller (`mlr`) is not installed: its row is left out.")
        return rows

    # Runs ------------------------------------------------------------------------------------

    def time_rounds(self, rows):
        for n, c in enumerate(rows, 1):
            source = self.path(c.source)
            for r in range(self.args.runs):
                say(f"{n}/{len(rows)} {c.label} ({c.source}), round {r + 1} of {self.args.runs}")
                c.one.append(timed(self.cvthost_argv(c, source, "1")))
                c.default.append(timed(self.cvthost_argv(c, source)))
                for peer in c.peers:
                    peer.runs.append(timed(peer.argv, stdin=peer.source if peer.stdin else None))

    def check_outputs(self, rows, floor):
        """On the 1 MB inputs: one thread and the default write the same bytes; so does the floor."""
        say("outputs on 1 MB, and the peak RSS at 1 MB")
        differ = []
        for c in rows:
            source = self.path(c.source, "small")
            digests = []
            for threads in ("1", None):
                out = self.path("check.out")
                run = timed(self.cvthost_argv(c, source, threads, out))
                if threads is None:
                    c.rss["1 MB"] = run.rss
                with open(out, "rb") as f:
                    digests.append(hashlib.sha256(f.read()).digest())
            if digests[0] != digests[1]:
                differ.append(f"{c.label} ({c.source})")
        self.notes.append("On the 1 MB inputs `--threads 1` and the default wrote the same bytes"
                          + (" for every conversion." if not differ else ", except: " + ", ".join(differ) + "."))
        cvt, flr = self.path("cvt.wst"), self.path("floor.wst")
        timed([self.cvthost, "convert", self.path("prose-crlf.txt", "small"), "-f", "text", "-t", "scriva-text",
               "-o", cvt, "--quiet"])
        timed(floor, stdin=self.path("prose-crlf.txt", "small"), output=flr)
        same = open(cvt, "rb").read() == open(flr, "rb").read()
        self.notes.append("The floor host's output on the 1 MB ASCII prose is "
                          + ("byte for byte cvthost's." if same else "NOT cvthost's: its row does not compare like "
                                                                     "with like."))
        self.notes.append("The floor host holds its whole input in memory; hence its RSS.")

    def measure_memory(self, rows, copies):
        """Peak RSS on the big inputs (each input repeated), several conversions at a time."""
        big_label = self.big_label
        users = {}
        for c in rows:
            users.setdefault(c.source, []).append(c)
        locks = {s: threading.Lock() for s in users}
        left = {s: len(cs) for s, cs in users.items()}
        guard = threading.Lock()

        def big(source):
            name = self.path("big-" + source)
            with locks[source]:
                if not os.path.exists(name):
                    say(f"writing {big_label} of {source}")
                    with open(self.path(source), "rb") as f:
                        chunk = f.read()
                    with open(name + ".part", "wb") as out:
                        for _ in range(copies):
                            out.write(chunk)
                    os.rename(name + ".part", name)
            return name

        def measure(c):
            name = big(c.source)
            say(f"peak RSS on {big_label}: {c.label} ({c.source})")
            c.rss[big_label] = timed(self.cvthost_argv(c, name)).rss
            with guard:
                left[c.source] -= 1
                if left[c.source] == 0:
                    os.unlink(name)

        order = [c for cs in users.values() for c in cs]
        with concurrent.futures.ThreadPoolExecutor(self.args.jobs) as pool:
            for f in [pool.submit(measure, c) for c in order]:
                f.result()

    def time_batch(self):
        """-j 1 against -j 8 over eight files, with one thread per conversion and by default: one
        round each, the eight files being a long enough run."""
        folder = self.path("batch")
        os.mkdir(folder)
        files = []
        for i in range(8):
            name = os.path.join(folder, f"prose{i}.txt")
            os.link(self.path("prose-crlf.txt"), name)
            files.append(name)
        self.free_cores = max(0.0, os.cpu_count() - os.getloadavg()[0])
        result = {}
        for threads in ("1", None):
            times = {1: [], 8: []}
            for jobs in (1, 8):
                say(f"batch of 8 files, -j {jobs}" + (f", --threads {threads}" if threads else ""))
                out = self.path("batch-out")
                os.mkdir(out)
                argv = [self.cvthost, "convert", "-f", "text", "-t", "scriva-text", "--out-dir", out, "-j",
                        str(jobs), "--quiet", *(["--threads", threads] if threads else []), *files]
                times[jobs].append(timed(argv).wall)
                shutil.rmtree(out)
            result[threads] = times
        shutil.rmtree(folder)
        return result

    # Where the instructions go ---------------------------------------------------------------

    def profile_rows(self, rows):
        """callgrind on 1 MB and 3 MB inputs, one thread: each layer's instructions per further
        byte. The runs go --jobs at a time."""
        if self.args.no_profile or shutil.which("valgrind") is None:
            self.notes.append("valgrind is not installed (or --no-profile): the instructions column is empty.")
            return
        loader = importlib.util.spec_from_file_location("cvt_profile", os.path.join(HERE, "profile.py"))
        prof = importlib.util.module_from_spec(loader)
        loader.loader.exec_module(prof)

        def measure(c):
            costs, sizes = {}, {}
            for folder in ("small", "profile"):
                source = self.path(c.source, folder)
                say(f"callgrind: {c.label} ({c.source}), {folder}")
                out = self.path(f"callgrind-{id(c)}-{folder}.out")
                grouped = {}
                for (ob, fn), n in prof.profile(self.cvthost_argv(c, source, "1", os.devnull), out).items():
                    key = prof.layer(ob, fn)
                    grouped[key] = grouped.get(key, 0) + n
                os.unlink(out)
                costs[folder], sizes[folder] = grouped, os.path.getsize(source)
            extra = sizes["profile"] - sizes["small"]
            c.layers = {k: (costs["profile"].get(k, 0) - costs["small"].get(k, 0)) / extra for k in prof.LAYERS}

        self.make_inputs("profile", 3)
        with concurrent.futures.ThreadPoolExecutor(self.args.jobs) as pool:
            for f in [pool.submit(measure, c) for c in rows]:
                f.result()
        self.notes.append("Instructions a byte: callgrind, `--threads 1`, per byte of the further 2 MB of a 3 MB "
                          "input over a 1 MB one; each function's own instructions in one layer (bench/profile.py).")

    # The table -------------------------------------------------------------------------------

    def print_table(self, rows, batch):
        size = f"{self.args.mb:g} MB"
        big = self.big_label
        print(f"\n### cvthost beside its peers ({size} inputs, medians of {self.args.runs} rounds)\n")
        print(f"| Conversion | Input | cvthost, `--threads 1` | cvthost, default | Peer | Peer's figures "
              f"| Ratio, `--threads 1` | Ratio, default | Target | Peak RSS, default: 1 MB / {size} / {big} "
              f"(target < 8 MiB, flat) | Instructions a byte, `--threads 1`: {PROFILE_CELL} |")
        print("|" + "---|" * 11)
        for c in rows:
            size_bytes = os.path.getsize(self.path(c.source))
            one, dflt = summary(c.one, size_bytes), summary(c.default, size_bytes)
            rss = [c.rss.get("1 MB"), max(r.rss for r in c.default), c.rss.get(big)]
            rss_cell = " / ".join(f"{k / 1024:.1f}" if k else "-" for k in rss) + " MiB"
            if None not in rss:
                ok = max(rss) < RSS_LIMIT_KIB and rss[2] - rss[1] <= FLAT_KIB
                rss_cell += ": " + verdict(ok)
            for i, peer in enumerate(c.peers):
                peer_size = os.path.getsize(peer.source)
                ratio_one = statistics.median(p.wall / a.wall for p, a in zip(peer.runs, c.one))
                ratio_def = statistics.median(p.wall / a.wall for p, a in zip(peer.runs, c.default))
                cpu_one = statistics.median(p.cpu / a.cpu for p, a in zip(peer.runs, c.one))
                cpu_def = statistics.median(p.cpu / a.cpu for p, a in zip(peer.runs, c.default))
                figures = {"ratio-one": ratio_one, "ratio-default": ratio_def, "cpu-default": cpu_def,
                           "mbps-default": size_bytes / 1e6 / statistics.median(r.wall for r in c.default)}
                target = peer.target.text
                if peer.target.figure:
                    checks = ((peer.target.figure, peer.target.limit),) + peer.target.also
                    target += ": " + verdict(all(figures[f] >= limit for f, limit in checks))
                per_core = peer.target.figure == "cpu-default"
                r1 = f"{ratio_one:.2f}" + (f"; per core {cpu_one:.2f}" if per_core else "")
                r2 = f"{ratio_def:.2f}" + (f"; per core {cpu_def:.2f}" if per_core else "")
                first = i == 0
                print(f"| {c.label} | {c.source} | {one if first else 'as above'} | {dflt if first else 'as above'} "
                      f"| {peer.label} | {summary(peer.runs, peer_size)} | {r1} | {r2} | {target} "
                      f"| {rss_cell if first else 'as above'} | {layers_cell(c) if first else 'as above'} |")
        cells = []
        for threads in ("1", None):
            t1, t8 = statistics.median(batch[threads][1]), statistics.median(batch[threads][8])
            cells.append((f"-j 1: {t1:.2f} s, -j 8: {t8:.2f} s", t1 / t8))
        met = verdict(cells[1][1] >= 6)
        print(f"| batch: 8 files, `--out-dir` | 8 x prose-crlf.txt | {cells[0][0]} | {cells[1][0]} "
              f"| the same with -j 1 | - | {cells[0][1]:.1f}x | {cells[1][1]:.1f}x "
              f"| default >= 6x where 8 cores are free (about {self.free_cores:.0f} free here): {met} | - | - |")
        print()
        print(f"Figures: MB/s of the command's own input, peak RSS, and cores used (CPU time / wall time). "
              f"Ratios: peer time / cvthost time, the median of the round-by-round ratios; above 1, cvthost is "
              f"faster. \"per core\": peer CPU time / cvthost CPU time.")
        print()
        cpu = cpu_model()
        print(f"Machine: {os.cpu_count()} cores ({cpu}); load average {self.load.summary()} during the run, "
              f"which took {(time.monotonic() - START) / 60:.1f} min.")
        for note in self.notes:
            print(f"{note}")


PROFILE_CELL = "total (services, drivers, host layers, iconv, C library)"
PROFILE_LAYERS = ["services", "drivers", "host layers", "iconv", "C library"]


def layers_cell(c):
    if not c.layers:
        return "-"
    total = sum(c.layers.values())
    return f"{total:.0f} (" + ", ".join(f"{c.layers.get(k, 0):.0f}" for k in PROFILE_LAYERS) + ")"


def summary(runs, size):
    wall = statistics.median(r.wall for r in runs)
    cpu = statistics.median(r.cpu for r in runs)
    return f"{size / 1e6 / wall:.0f} MB/s, {mib(max(r.rss for r in runs))}, {cpu / wall:.1f} cores"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def verdict(ok):
    return "met" if ok else "**missed**"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def main():
    parser = argparse.ArgumentParser(description="cvthost beside its peers, one markdown table.")
    parser.add_argument("--mb", type=float, default=100, help="size of each input in MB (default 100)")
    parser.add_argument("--big-mb", type=float, default=1024,
                        help="size of the memory column's big inputs in MB (default 1024)")
    parser.add_argument("--runs", type=int, default=3, help="rounds of each conversion and its peers (default 3)")
    parser.add_argument("--jobs", type=int, default=4, help="big-input memory runs at a time (default 4)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"),
                        help="the build folder (default build/default)")
    parser.add_argument("--no-profile", action="store_true",
                        help="leave out the callgrind column (instructions per byte by layer)")
    args = parser.parse_args()
    if not os.access(os.path.join(args.build, "bin", "cvthost"), os.X_OK):
        sys.exit(f"bench.py: build first ({args.build}/bin/cvthost not found)")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("bench.py: GNU time is needed (apt-get install time)")
    work = tempfile.mkdtemp(prefix="cvt-bench-")
    try:
        bench = Bench(args, work)
        say(f"inputs of {args.mb:g} MB and of 1 MB in {work}")
        bench.make_inputs("", args.mb)
        bench.make_inputs("small", 1)
        floor = bench.build_floor()
        rows = bench.conversions(floor)
        bench.time_rounds(rows)
        batch = bench.time_batch()
        bench.check_outputs(rows, floor)
        copies = max(1, round(args.big_mb / args.mb))
        bench.big_label = f"{copies * args.mb / 1000:g} GB" if copies * args.mb >= 1000 else f"{copies * args.mb:g} MB"
        bench.measure_memory(rows, copies)
        bench.profile_rows(rows)
        bench.print_table(rows, batch)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
