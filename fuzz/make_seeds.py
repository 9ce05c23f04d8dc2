#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target (fuzz/corpus/<target>/) from the test fixtures.

Each target reads its choices from the front of an input (fuzz/fuzz_support.h); a seed is
those choices, set to a plain conversion with no failure, followed by a fixture. Run it again
when the fixtures or the input layout change:  fuzz/make_seeds.py BUILD_DIR  (BUILD_DIR holds
bin/cvthost, used to make the Scriva text-only seeds).
"""
import os
import pathlib
import struct
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIX = ROOT / "tests" / "fixtures"
OUT = ROOT / "fuzz" / "corpus"
LIMIT = 3000  # bytes of a fixture in a seed: enough for every path, small enough to mutate fast


def fixture(name, limit=LIMIT):
    return (FIX / name).read_bytes()[:limit]


def string(b):
    return bytes([len(b)]) + b


def write(target, name, data):
    folder = OUT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# Choice bytes: see DrawCodePage (index into its list) and the format lists of the targets.
PAGE = {437: 0, 1252: 6, 932: 9, 936: 11, 949: 13, 950: 14}
NO_FAILURE = b"\x00"


def plain_import():
    # format index, page index, width choice (80 columns: 72), options, [strings], failure
    def seed(fmt_index, page, data, strings=b"", options=0):
        return bytes([fmt_index, PAGE[page], 72, options]) + strings + NO_FAILURE + data
    csv = string(b",") + string(b"\r\n") + string(b'"') + string(b"")
    tabs = string(b"\t") + string(b"\n") + string(b"") + string(b"\r")
    write("plain_import", "licence-160", seed(0, 437, fixture("scriva/apache-2.0.txt")))
    write("plain_import", "letter-166", seed(2, 1252, fixture("cli/letter.txt")))
    write("plain_import", "csv-163", seed(1, 437, fixture("import/ieee-mam.csv"), csv))
    write("plain_import", "tab-163", seed(1, 437, fixture("import/tzdata-zone1970.tab"), tabs))
    for page, enc, f in [(932, "cp932", "japanese"), (949, "cp949", "korean")]:
        text = fixture("cli/cjk/%s.txt" % f).decode("utf-8").encode(enc)
        write("plain_import", "%s-%d" % (f, page), seed(0, page, text))


def scriva_words(cvthost, text):
    return subprocess.run([cvthost, "convert", "-", "-f", "text", "-t", "scriva-text", "-q"], input=text,
                          stdout=subprocess.PIPE, check=True).stdout


def scriva_import(cvthost):
    write("scriva_import", "letter", NO_FAILURE + scriva_words(cvthost, fixture("cli/letter.txt")))
    write("scriva_import", "artistic", NO_FAILURE + scriva_words(cvthost, fixture("scriva/artistic.txt")))


def encode_packets(stream_text, cvthost):
    """The packets of a stream text in the export targets' input form: each packet as kind 9
    (any code), text runs cut into pieces of at most 63 values."""
    dump = subprocess.run([cvthost, "convert", "-", "-f", "stream", "-t", "stream", "-q"], input=stream_text,
                          stdout=subprocess.PIPE, check=True).stdout.decode()
    out = b""
    sys.path.insert(0, str(ROOT / "fuzz"))
    for line in dump.splitlines():
        code, sub, count, data = parse_line(line)
        if code == 0:
            values = [data[i] | (data[i + 1] << 8) if i + 1 < len(data) else (data[i] if i < len(data) else 0)
                      for i in range(0, 2 * count, 2)]
            for at in range(0, len(values), 63):
                piece = values[at:at + 63]
                out += bytes([9, 0, 0, len(piece)]) + b"".join(struct.pack("<H", v) for v in piece)
        else:
            out += bytes([9, code, sub]) + string(bytes(data[:255]))
    return out


NAMES = {}


def parse_line(line):
    """code, subcode, count, data of one dumped line, with the names the dump uses."""
    if not NAMES:
        src = (ROOT / "host" / "stream_text.cpp").read_text()
        import re
        for code, sub, name in re.findall(r'\{0x([0-9A-F]{2}), (0x[0-9A-F]{2}|0), "([a-z0-9-]+)"\}', src):
            NAMES[name] = (int(code, 16), int(sub, 16))
    words = []
    rest = line
    while rest:
        rest = rest.lstrip(" ")
        if not rest:
            break
        if rest[0] == '"':
            end = 1
            while rest[end] != '"':
                end += 2 if rest[end] == "\\" else 1
            words.append(rest[:end + 1])
            rest = rest[end + 1:]
        else:
            w, _, rest = rest.partition(" ")
            words.append(w)
    head = words[0]
    if head == "text":
        values, extra, in_extra = [], [], False
        inrun = {"hard-return": 0xFF04, "ff05": 0xFF05, "hard-page": 0xFF06, "soft-return": 0xFF07, "tab": 0xFF08}
        for w in words[1:]:
            if w == "extra":
                in_extra = True
            elif in_extra:
                extra.append(int(w, 16))
            elif w.startswith('"'):
                s = w[1:-1]
                i = 0
                while i < len(s):
                    if s[i] == "\\":
                        i += 1
                    values.append(ord(s[i]))
                    i += 1
            elif w in inrun:
                values.append(inrun[w])
            else:
                values.append(int(w, 16))
        data = b"".join(struct.pack("<H", v) for v in values) + bytes(extra)
        return 0, 0, len(values), data
    if head in NAMES:
        code, sub = NAMES[head]
    else:
        c, _, s = head.partition("/")
        code, sub = int(c, 16), int(s, 16) if s else 0
    count, data, in_data = 0, [], False
    for w in words[1:]:
        if w.startswith("count="):
            count = int(w[6:])
        elif w == "data":
            in_data = True
        elif in_data:
            data.append(int(w, 16))
    return code, sub, count, bytes(data)


def exports(cvthost):
    letter = encode_packets((FIX / "cli" / "letter.stream").read_bytes(), cvthost)
    contents = encode_packets((FIX / "layout" / "contents.stream").read_bytes(), cvthost)
    csv = subprocess.run([cvthost, "dump", "-", "-f", "delimited", "-q"], input=fixture("delimited_export/debian.csv", 1500),
                         stdout=subprocess.PIPE, check=True).stdout
    records = encode_packets(csv, cvthost)
    # format index, page index, settings (0: the host's own), failure, packets
    for name, fmt, packets in [("letter-160", 0, letter), ("contents-160", 0, contents), ("letter-164", 5, letter),
                               ("letter-165", 6, letter), ("records-163", 4, records)]:
        write("plain_export", name, bytes([fmt, PAGE[437], 0]) + NO_FAILURE + packets)
    for name, packets in [("letter", letter), ("contents", contents)]:
        write("scriva_export", name, bytes([PAGE[437]]) + NO_FAILURE + packets)
    write("hosts_on_threads", "letter", b"\x00" + struct.pack("<H", len(letter)) + letter + fixture("cli/letter.txt", 800))


def chain():
    text = fixture("cli/letter.txt")
    # The property form maps each byte b below 0xBE to 0x20 + b % 0x5F, tabs to 0xBE, CR LF to 0xD0.
    mapped = bytes(0xBE if c == 9 else 0xD0 if c == 10 else (c - 0x20) for c in text if c != 13 and 0x20 <= c < 0x7F or c in (9, 10))
    write("chain", "letter-round-trip", b"\x00" + mapped)
    write("chain", "letter-any-bytes", b"\x01" + NO_FAILURE + NO_FAILURE + text)
    write("chain", "licence-any-bytes", b"\x01" + NO_FAILURE + NO_FAILURE + fixture("scriva/artistic.txt"))


def stream_text():
    write("stream_text", "letter.stream", (FIX / "cli" / "letter.stream").read_bytes())
    write("stream_text", "contents.stream", (FIX / "layout" / "contents.stream").read_bytes())


def cli_options():
    lines = [
        ["convert", "letter.txt", "-f", "text", "-t", "scriva-text", "-o", "letter.wst"],
        ["convert", "data.csv", "-f", "delimited", "-t", "delimited", "--to-field-delimiter", "\\t", "--quote=''"],
        ["convert", "letter.stream", "-f", "stream", "-t", "text", "--date", "1996-03-07T10:30", "--merge",
         "tab-line", "--month-names", "a,b,c,d,e,f,g,h,i,j,k,l"],
        ["dump", "-", "-f", "text", "--code-page", "932", "--line-width", "0x50", "--end-mark-is-character", "--"],
    ]
    for i, args in enumerate(lines):
        write("cli_options", "command-%d" % i, "\n".join(args[1:] if args[0] == "convert" else args).encode())


def transcoding():
    # page index, encoding index (see transcoding_target.cpp), refills 1, 3, 7; reads: a byte, a
    # word, a block of 9, a step back; pieces of 5 and 1; no mark; then the text.
    head = lambda page, enc: bytes([page, enc, 2, 0, 2, 6, 3, 0, 1, 34, 3, 1, 4, 0, 0])
    mixed = fixture("cli/mixed-utf8.txt")
    japanese = fixture("cli/cjk/japanese.txt")
    korean = fixture("cli/cjk/korean.txt")
    write("transcoding", "mixed-utf8", head(0, 0) + mixed)
    write("transcoding", "japanese-utf8-932", head(7, 0) + japanese)
    write("transcoding", "japanese-euc-jp-932", head(7, 5) + japanese.decode("utf-8").encode("euc_jp"))
    write("transcoding", "korean-utf16le-949", head(9, 1) + korean.decode("utf-8").encode("utf-16-le"))
    write("transcoding", "letter-utf32le", head(0, 3) + fixture("cli/letter.txt").decode("cp1252").encode("utf-32-le"))


def two_threads():
    # chain index (see threads_targets.cpp), page, block size (kChainMinBlock + word), blocks,
    # side, no failure, the export's own settings (none), then the input.
    def seed(chain, page, data, extra=0, count=3):
        return bytes([chain, PAGE[page]]) + struct.pack("<H", extra) + bytes([count - 2, 0]) + NO_FAILURE + b"\x00" + data
    write("two_threads", "letter-160-160", seed(0, 1252, fixture("cli/letter.txt")))
    write("two_threads", "licence-160-165-small-blocks", seed(1, 437, fixture("scriva/apache-2.0.txt"), 0, 2))
    write("two_threads", "csv-163-163", seed(2, 1252, fixture("import/ieee-mam.csv"), 700))
    write("two_threads", "letter-160-681", seed(5, 1252, fixture("cli/letter.txt"), 5000, 5))


def plan():
    # import index, export index (see threads_targets.cpp), the two pages, width (default),
    # options, both sides' delimiters (default), settings (none), text choices, the input's and
    # the output's encodings (the plan's pages), refills 1, 3, 7, threads of the third run, input.
    def seed(imp, exp, page, data, text=0):
        return (bytes([imp, exp, PAGE[page], PAGE[page], 0, 0, 0, 0, 0, text, 1, 1, 2, 0, 2, 6, 1]) + data)
    detect = 0x01
    write("plan", "letter-text-text", seed(0, 0, 1252, fixture("cli/letter.txt")))
    write("plan", "mixed-utf8-detected", seed(0, 1, 1252, fixture("cli/mixed-utf8.txt", 1500), detect))
    write("plan", "csv-found-delimiter", seed(1, 2, 1252, fixture("cli/data.csv"), 0x08 | 0x10))
    write("plan", "csv-merged-ends", seed(1, 0, 1252, fixture("cli/data.csv"), 0x20))
    write("plan", "letter-scriva", seed(0, 5, 1252, fixture("cli/letter.txt")))
    write("plan", "stream-text", seed(7, 0, 1252, fixture("cli/letter.stream")))
    write("plan", "japanese-932-document", seed(2, 4, 932, fixture("cli/cjk/japanese.txt").decode("utf-8").encode("cp932")))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default")
    cvthost = str(build / "bin" / "cvthost")
    os.environ["CVTHOST_MODULES"] = str(build / "lib")
    plain_import()
    scriva_import(cvthost)
    exports(cvthost)
    chain()
    stream_text()
    cli_options()
    transcoding()
    two_threads()
    plan()


if __name__ == "__main__":
    main()
