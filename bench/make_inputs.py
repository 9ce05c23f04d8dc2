#!/usr/bin/env python3
"""Writes the benchmark's inputs, the same bytes on every run (fixed seeds, a fixed word list).

    make_inputs.py DIR SIZE_MB

Each file holds about SIZE_MB million bytes in its own encoding:

prose-lf.txt     ASCII prose, LF line ends, about one line in twelve opening with a tab
prose-crlf.txt   the same text with CR LF
cp1252.txt       CP1252 prose, about a quarter of the bytes above 0x7F, CR LF
utf8.txt         the same kind of prose in UTF-8 (every character also in CP1252), CR LF
cp932.txt        CP932 prose: Japanese words in kana and kanji between ASCII ones, CR LF
data.csv         CSV with quoted fields, embedded commas, doubled quotes and line ends, CR LF

The Scriva files are made from the prose by cvthost itself (bench/bench.py).
"""
import concurrent.futures
import os
import random
import sys

ASCII_WORDS = (
    "the of and to in is that for it as with was on be by this are or his from at which but "
    "have an they not one had all were there when your can said each use word how their if "
    "will up other about out many then them these so some her would make like him into time "
    "has look two more write go see number no way could people my than first water been call "
    "who oil its now find long down day did get come made may part program license software "
    "copyright distribute modify warranty notice conditions source code object terms"
).split()
# Words of Western European languages; mixed with short English ones they make about a quarter
# of the CP1252 bytes high ones.
LATIN_WORDS = (
    "été façade garçon über straße müde déjà vu señor niño añejo cœur œuvre crème brûlée "
    "naïve résumé Ångström fjärd smörgås øre æble þorn ðetta größe fußball café où là "
    "«déçu» “œuvre” ‘là’ — – … € ½ § © ° ± Æsir ÉTÉ àçéïô"
).split()
KANA_WORDS = (
    "日本語 文書 変換 印刷 設定 行 文字 番号 東京 大阪 ひらがな カタカナ テキスト ファイル "
    "ソフトウェア 著作権 条件 配布 変更 保証"
).split()
LATIN_MIX = ASCII_WORDS[:12] + LATIN_WORDS * 3
KANA_MIX = ASCII_WORDS[:20] + KANA_WORDS * 2


def prose(rng, size, words, line_end, encoding):
    """Lines of 6 to 14 words until the text holds size bytes in encoding."""
    out, n = [], 0
    end = len(line_end)
    while n < size:
        line = " ".join(rng.choices(words, k=rng.randint(6, 14)))
        if rng.random() < 0.08:
            line = "\t" + line
        out.append(line)
        n += len(line.encode(encoding)) + end
    return line_end.join(out) + line_end


def csv_text(rng, size):
    rows, n = [], 0
    while n < size:
        fields = []
        for _ in range(rng.randint(4, 9)):
            value = " ".join(rng.choices(ASCII_WORDS, k=rng.randint(1, 4)))
            r = rng.random()
            if r < 0.08:
                value = '"' + value + ', ' + rng.choice(ASCII_WORDS) + '"'          # embedded delimiter
            elif r < 0.12:
                value = '"' + value + ' ""' + rng.choice(ASCII_WORDS) + '"" end"'  # doubled quotes
            elif r < 0.14:
                value = '"' + value + '\r\n' + rng.choice(ASCII_WORDS) + '"'       # line end inside
            elif r < 0.3:
                value = str(rng.randint(0, 10**6))
            fields.append(value)
        row = ",".join(fields)
        rows.append(row)
        n += len(row) + 2
    return "\r\n".join(rows) + "\r\n"


def write(path, text, encoding):
    with open(path, "w", newline="", encoding=encoding) as out:
        out.write(text)


def make(job):
    """Writes one kind of input; each kind has a seed of its own, so that they can be made at once."""
    kind, folder, size = job
    rng = random.Random(f"cvt-bench-{kind}")
    if kind == "prose":
        lf = prose(rng, size, ASCII_WORDS, "\n", "ascii")
        write(f"{folder}/prose-lf.txt", lf, "ascii")
        write(f"{folder}/prose-crlf.txt", lf.replace("\n", "\r\n"), "ascii")
    elif kind == "csv":
        write(f"{folder}/data.csv", csv_text(rng, size), "ascii")
    else:
        words, name = {"cp1252": (LATIN_MIX, "cp1252.txt"), "utf-8": (LATIN_MIX, "utf8.txt"),
                       "cp932": (KANA_MIX, "cp932.txt")}[kind]
        write(f"{folder}/{name}", prose(rng, size, words, "\r\n", kind), kind)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_inputs.py DIR SIZE_MB")
    folder, size = sys.argv[1], int(float(sys.argv[2]) * 1_000_000)
    jobs = [(kind, folder, size) for kind in ("prose", "cp1252", "utf-8", "cp932", "csv")]
    with concurrent.futures.ProcessPoolExecutor(min(4, os.cpu_count() or 1)) as pool:
        list(pool.map(make, jobs))


if __name__ == "__main__":
    main()
