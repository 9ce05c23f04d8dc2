#!/usr/bin/env python3
"""Where cvthost's instructions go, from callgrind: instructions per input byte, by layer.

    bench/profile.py [--mb SIZE] [--build DIR] [--top N]

Runs text -> scriva-text (ASCII and UTF-8), scriva-text -> text, text -> text, CSV -> CSV and
the dump of the CSV (one thread), the floor host and two peers (iconv, fold) on the ASCII text,
under callgrind on inputs of SIZE MB (1 by default) and of SIZE + 4 MB. Each function's own
instructions (not its callees') go to one layer (a peer's own program counts as host layers):

  services      the service functions the drivers call (ReadByte, WriteWord, PutPacket, ...)
  drivers       everything in plaincnv.so and scrivatext.so
  host layers   the rest of cvthost: streams, text layers, packet hand-over, stream text, CLI
  iconv         glibc's converters (the look at the first block, transcoding streams)
  C library     memcpy, memset, read, write, allocation; libstdc++ and libgcc
  start-up      the dynamic loader

A cell shows the instructions per byte on SIZE, then per byte of the further 4 MB (the
difference of the two runs): the second is what a long file costs a byte, without what is
paid once a run. Then the functions that cost the most per further byte. Needs valgrind.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FURTHER_MB = 4
LAYERS = ["services", "drivers", "host layers", "iconv", "C library", "start-up"]
SERVICES = re.compile(r"\b(Fast|Svc|Floor)(ReadByte|UnreadByte|ReadWord|WriteByte|WriteWord|Allocate|Release|"
                      r"ClearMemory|PutPacket|MapCharIn|MapCharOut|MapChar|WideStrLen|AllocBlock|AllocState|"
                      r"FreeBlock|FreeState)\b")


def self_costs(path):
    """Each (object, function) and its own instruction count, from a callgrind output file."""
    names = {"ob": {}, "fl": {}, "fn": {}}
    space = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
             "fn": "fn", "cfn": "fn"}
    costs = defaultdict(int)
    ob = fn = None
    skip_next = False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            head = line[0]
            if head.isdigit() or head in "+-*":
                if skip_next:            # the inclusive cost of a call: not the caller's own
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) > 1:
                    costs[(ob, fn)] += int(parts[1])
                continue
            key, _, value = line.partition("=")
            if key in space:
                m = re.match(r"\((\d+)\)\s*(.*)", value)
                table = names[space[key]]
                if m:
                    if m.group(2):
                        table[m.group(1)] = m.group(2)
                    name = table.get(m.group(1), "?")
                else:
                    name = value
                if key == "ob":
                    ob = name
                elif key == "fn":
                    fn = name
            elif key == "calls":
                skip_next = True
    return costs


def layer(ob, fn):
    base = os.path.basename(ob or "")
    if base in ("plaincnv.so", "scrivatext.so"):
        return "drivers"
    if base in ("cvthost", "floor_host"):
        return "services" if SERVICES.search(fn or "") else "host layers"
    if ".so" not in base and base:   # a peer's own program
        return "host layers"
    if "ld-linux" in base:
        return "start-up"
    if "gconv" in (ob or "") or (fn or "").startswith(("__gconv", "gconv", "iconv", "__iconv")):
        return "iconv"
    return "C library"


def profile(argv, out, stdin=None):
    with open(stdin or os.devnull, "rb") as source:
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *argv], stdin=source,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return self_costs(out)


def main():
    parser = argparse.ArgumentParser(description="callgrind's instructions per byte, by layer")
    parser.add_argument("--mb", type=float, default=1)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--top", type=int, default=6)
    args = parser.parse_args()
    cvthost = os.path.join(args.build, "bin", "cvthost")
    lib = os.path.join(args.build, "lib")
    with tempfile.TemporaryDirectory(prefix="cvt-profile-") as work:
        sizes = {"small": args.mb, "large": args.mb + FURTHER_MB}
        for folder, mb in sizes.items():
            os.mkdir(os.path.join(work, folder))
            subprocess.run([sys.executable, os.path.join(HERE, "make_inputs.py"), os.path.join(work, folder),
                            str(mb)], check=True)
            subprocess.run([cvthost, "convert", os.path.join(work, folder, "prose-crlf.txt"), "-f", "text", "-t",
                            "scriva-text", "-o", os.path.join(work, folder, "prose-crlf.wst"), "--quiet"], check=True)
        floor = os.path.join(work, "floor_host")
        subprocess.run(["g++", "-m32", "-O2", "-fno-pie", "-no-pie", "-std=c++20", "-I", ROOT,
                        os.path.join(HERE, "floor_host.cpp"), "-ldl", "-o", floor], check=True)
        one = ["-o", "/dev/null", "--quiet", "--threads", "1"]
        runs = [
            ("text -> scriva-text", "prose-crlf.txt",
             lambda i: ([cvthost, "convert", i, "-f", "text", "-t", "scriva-text", *one], None)),
            ("the floor host, the same conversion", "prose-crlf.txt",
             lambda i: ([floor, os.path.join(lib, "plaincnv.so"), "160", os.path.join(lib, "scrivatext.so"),
                         "681"], i)),
            ("UTF-8 text -> scriva-text", "utf8.txt",
             lambda i: ([cvthost, "convert", i, "-f", "text", "-t", "scriva-text", *one], None)),
            ("scriva-text -> text", "prose-crlf.wst",
             lambda i: ([cvthost, "convert", i, "-f", "scriva-text", "-t", "text", *one], None)),
            ("text -> text", "prose-crlf.txt",
             lambda i: ([cvthost, "convert", i, "-f", "text", "-t", "text", *one], None)),
            ("CSV -> CSV", "data.csv", lambda i: ([cvthost, "convert", i, "-f", "csv", "-t", "csv", *one], None)),
            ("CSV -> stream (dump)", "data.csv", lambda i: ([cvthost, "dump", i, "-f", "csv", *one], None)),
            ("peer: `iconv -f CP1252 -t UTF-16LE`", "prose-crlf.txt",
             lambda i: (["iconv", "-f", "CP1252", "-t", "UTF-16LE", "-o", "/dev/null", i], None)),
            ("peer: `fold -w 65`", "prose-crlf.txt", lambda i: (["fold", "-w", "65", i], None)),
        ]
        print(f"| Conversion | Instructions a byte | " + " | ".join(LAYERS) + " |")
        print("|" + "---|" * (len(LAYERS) + 2))
        tops = []
        for label, name, command in runs:
            per_layer = {}
            by_function = {}
            totals = {}
            for folder in sizes:
                source = os.path.join(work, folder, name)
                argv, stdin = command(source)
                print(f"callgrind: {label}, {sizes[folder]:g} MB", file=sys.stderr, flush=True)
                costs = profile(argv, os.path.join(work, "callgrind.out"), stdin)
                grouped = defaultdict(int)
                for (ob, fn), n in costs.items():
                    grouped[layer(ob, fn)] += n
                per_layer[folder] = grouped
                by_function[folder] = costs
                totals[folder] = os.path.getsize(source)
            extra = totals["large"] - totals["small"]
            cell = lambda s, l: f"{s / totals['small']:.1f} / {(l - s) / extra:.1f}"
            cells = [cell(per_layer["small"][k], per_layer["large"][k]) for k in LAYERS]
            print(f"| {label} | {cell(sum(per_layer['small'].values()), sum(per_layer['large'].values()))} | "
                  + " | ".join(cells) + " |")
            marginal = defaultdict(int)
            for key, n in by_function["large"].items():
                marginal[key] += n
            for key, n in by_function["small"].items():
                marginal[key] -= n
            best = sorted(marginal.items(), key=lambda kv: -kv[1])[:args.top]
            tops.append((label, [(fn, layer(ob, fn), n / extra) for (ob, fn), n in best]))
        print(f"\nCells: instructions per byte of a {args.mb:g} MB input / per byte of a further "
              f"{FURTHER_MB} MB. Own instructions only, each function in one layer.\n")
        for label, best in tops:
            print(f"- {label}: " + "; ".join(f"`{short(fn)}` ({where}) {n:.1f}" for fn, where, n in best))


def short(fn):
    """A function's name without its namespaces and parameter list."""
    fn = (fn or "?").replace("(anonymous namespace)::", "")
    fn = re.sub(r"\(.*", "", fn)
    return fn.split("::")[-1]


if __name__ == "__main__":
    main()
