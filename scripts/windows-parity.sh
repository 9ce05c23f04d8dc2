#!/usr/bin/env bash
# Converts every bundled example and every real file that the tests read with the Linux cvthost
# and with cvthost.exe under Wine, through each import and export that applies to it, and fails
# on any difference in the output bytes, the exit status, the report or the messages that is not
# in the list of expected differences below (or on an entry of that list that no longer differs).
# The many files go through the batch mode (--out-dir), one Wine start for a whole group; a few
# single commands check standard input and output, replacing an existing file and the errors.
# Both programs run in a folder of their own under the work folder, with the same relative
# paths, so that their messages and reports must match byte for byte.
# Usage: windows-parity.sh [LINUX_BUILD [WINDOWS_BUILD]]
#   (default build/default and build/windows-tests; WINEPREFIX as for scripts/wine-run.sh;
#   JOBS conversions at a time, default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=$(cd "${1:-$root/build/default}" && pwd)
windows_build=$(cd "${2:-$root/build/windows-tests}" && pwd)
jobs=${JOBS:-4}
linux_cvthost=$linux_build/bin/cvthost
windows_cvthost=$windows_build/bin/cvthost.exe
for program in "$linux_cvthost" "$windows_cvthost"; do
  [[ -f "$program" ]] || { echo "windows-parity: $program not found: build it first" >&2; exit 2; }
done
wine_run=$root/scripts/wine-run.sh
work=$windows_build/parity
rm -rf "$work"
mkdir -p "$work/in" "$work/linux/out" "$work/windows/out"

# Differences that must be there, as GROUP/OUTPUT (or single/NAME) and the reason. A listed case
# that gives the same bytes fails the run too, so that the list stays true.
declare -A expected=(
  [tab-stream/fx-import-tzdata-zone1970.tab.stream]="the document page differs: iconv's 1250 has free codes
    to carry the few characters of the file it lacks, Windows' 1250 defines every byte, so Windows
    takes a page that can carry them"
  [tab-csv/fx-import-tzdata-zone1970.tab.csv]="as tab-stream/fx-import-tzdata-zone1970.tab.stream: the batch
    line names the document page each side chose"
  [single/cp934]="Wine has no EUC-KR table, through which 934 is read: cvthost.exe says so"
  [single/cp858]="Wine has no table for 858: cvthost.exe says so"
  [single/stdin-stdout]="the note on what the input was read as names the charset detector's answer:
    uchardet's on Linux, while Wine's MLang gives none; both read the bytes as 1252"
  [single/stdin-end-mark]="as single/stdin-stdout: the detector's answer in the note"
  [single/no-such-page]="the names known end with what the platform's tables take by name: iconv's
    list on Linux, Windows' code pages by number on Windows"
)

# ---- The inputs, copied under names of their own (the batch names each output after its input).
add() {  # kind, name, source file
  mkdir -p "$work/in/$1"
  cp "$3" "$work/in/$1/$2"
}
for f in "$root"/examples/*.txt; do add text "ex-$(basename "$f")" "$f"; done
for f in "$root"/examples/*.csv; do add csv "ex-$(basename "$f")" "$f"; done
for f in "$root"/examples/*.stream; do add stream "ex-$(basename "$f")" "$f"; done
while IFS= read -r f; do
  rel=${f#"$root/tests/fixtures/"}
  name=fx-${rel//\//-}
  case $f in
    */README.md) ;;
    *.csv) add csv "$name" "$f" ;;
    *.tab) add tab "$name" "$f" ;;
    *.stream) add stream "$name" "$f" ;;
    *.bad-stream) add bad "$name" "$f" ;;
    *) add text "$name" "$f" ;;
  esac
done < <(find "$root/tests/fixtures" -type f | sort)
for f in /usr/share/common-licenses/*; do
  [[ -f "$f" && ! -L "$f" ]] && add text "deb-$(basename "$f")" "$f"
done
for f in /usr/share/distro-info/*.csv /usr/share/ieee-data/oui.csv; do
  [[ -f "$f" ]] && add csv "deb-$(basename "$f")" "$f"
done
# The East Asian texts in their double-byte code pages, as the tests make them.
for pair in japanese:932 chinese-simplified:936 korean:949 chinese-traditional:950; do
  text=${pair%:*} page=${pair#*:}
  mkdir -p "$work/in/cp$page"
  iconv -c -f UTF-8 -t "CP$page" "$root/tests/fixtures/cli/cjk/$text.txt" >"$work/in/cp$page/$text.txt" || true
done

failures=0
declare -A checked=()  # every case compared, by key
note_difference() {  # key, what differs
  if [[ -n "${expected[$1]:-}" ]]; then
    echo "expected difference $1 ($2): ${expected[$1]}"
  else
    echo "DIFFERENT $1: $2"
    failures=$((failures + 1))
  fi
}

linux() { (cd "$work/linux" && "$linux_cvthost" "$@"); }
windows() { (cd "$work/windows" && "$wine_run" "$windows_cvthost" "$@"); }

# ---- The batches: GROUP, the input kind (a folder of in/, or an output group of the Linux side),
# then the options of cvthost convert. Each side converts ../in/KIND/* to out/GROUP.
batch() {
  local group=$1 kind=$2; shift 2
  local inputs=() f
  if [[ -d "$work/in/$kind" ]]; then
    for f in "$work/in/$kind"/*; do inputs+=("../in/$kind/${f##*/}"); done
  else  # a group of the first round: the Linux side's outputs, the same input for both
    mkdir -p "$work/in/$kind"
    cp "$work/linux/out/$kind"/* "$work/in/$kind/"
    for f in "$work/in/$kind"/*; do inputs+=("../in/$kind/${f##*/}"); done
  fi
  local side status
  for side in linux windows; do
    status=0
    $side convert "$@" --date 1996-03-07T13:05 -j "$jobs" --out-dir "out/$group" --report "out/$group.report" \
      -- "${inputs[@]}" 2>"$work/$side/$group.err" || status=$?
    echo "$status" >"$work/$side/$group.status"
  done
  compare_batch "$group" "${inputs[@]}"
}

compare_batch() {
  local group=$1; shift
  local l=$work/linux w=$work/windows
  if ! cmp -s "$l/$group.status" "$w/$group.status"; then
    note_difference "$group" "exit status $(<"$l/$group.status") on Linux, $(<"$w/$group.status") on Windows"
  fi
  local input out key a b
  for input in "$@"; do
    out=$(basename "$(grep -F "\"input\":\"$input\"" "$l/out/$group.report" | sed 's/.*"output":"\([^"]*\)".*/\1/')")
    key=$group/$out
    checked[$key]=1
    a=$(grep -F -e "cvthost: $input -> " -e "cvthost: $input: " "$l/$group.err" || true)
    b=$(grep -F -e "cvthost: $input -> " -e "cvthost: $input: " "$w/$group.err" || true)
    if [[ "$a" != "$b" ]]; then
      note_difference "$key" "messages: Linux [$a], Windows [$b]"; continue
    fi
    a=$(grep -F "\"input\":\"$input\"" "$l/out/$group.report" || true)
    b=$(grep -F "\"input\":\"$input\"" "$w/out/$group.report" || true)
    if [[ "$a" != "$b" ]]; then
      note_difference "$key" "report: Linux [$a], Windows [$b]"; continue
    fi
    if [[ -f "$l/out/$group/$out" || -f "$w/out/$group/$out" ]] &&
       ! cmp -s "$l/out/$group/$out" "$w/out/$group/$out"; then
      note_difference "$key" "output: $(cmp "$l/out/$group/$out" "$w/out/$group/$out" 2>&1 | head -n 1)"
      continue
    fi
    if [[ -n "${expected[$key]:-}" ]]; then
      echo "STALE $key: listed as a difference (${expected[$key]}) but the same on both"
      failures=$((failures + 1))
    fi
  done
  echo "checked $group: $# files"
}

# ---- Single commands: NAME, the file for standard input ('' for none), then cvthost's arguments.
# Standard output, standard error and the exit status must match.
single() {
  local name=$1 stdin=$2; shift 2
  local side status
  mkdir -p "$work/linux/single" "$work/windows/single"
  for side in linux windows; do
    status=0
    $side "$@" <"${stdin:-/dev/null}" >"$work/$side/single/$name.out" 2>"$work/$side/single/$name.err" ||
      status=$?
    echo "$status" >"$work/$side/single/$name.status"
  done
  local key=single/$name what=""
  checked[$key]=1
  for part in status err out; do
    cmp -s "$work/linux/single/$name.$part" "$work/windows/single/$name.$part" || what+=" $part"
  done
  if [[ -n "$what" ]]; then
    note_difference "$key" "differs in:$what"
    diff <(cat -A "$work/linux/single/$name.err") <(cat -A "$work/windows/single/$name.err") | head -n 6 || true
  elif [[ -n "${expected[$key]:-}" ]]; then
    echo "STALE $key: listed as a difference (${expected[$key]}) but the same on both"
    failures=$((failures + 1))
  fi
}

# Plain text through every export, and the soft-return import.
batch text-text text -f text -t text
batch text-lf text -f text -t text --to-line-ends lf
batch text-threads text -f text -t text --threads 2
batch text-unformatted text -f text -t text-unformatted
batch text-delimited text -f text -t delimited
batch text-scriva text -f text -t scriva-text
batch text-document text -f text -t scriva-document
batch text-stream text -f text -t stream
batch soft-stream text -f text-soft-returns -t stream --line-width 72
batch soft-text text -f text-soft-returns -t text --line-width 72
# The other listed numbers, which read and lay out as text.
batch numbers-706-657 text -f 706 -t 657
batch numbers-161-656 csv -f 161 -t 656
# Delimited files, and the tab-separated ones without quoting.
batch csv-csv csv -f csv -t csv
batch csv-tsv csv -f csv -t tsv --to-quote "'"
batch csv-stream csv -f csv -t stream
batch csv-text csv -f csv -t text --merge tab-line
batch csv-scriva csv -f csv -t scriva-text
batch tab-stream tab -f tsv -t stream --quote ''
batch tab-csv tab -f tsv -t csv --quote ''
# Stream text files through every export.
for to in text text-unformatted delimited scriva-text scriva-document stream; do
  batch "stream-$to" stream -f stream -t "$to"
done
# The double-byte code pages.
for page in 932 936 949 950; do
  batch "cp$page-stream" "cp$page" -f text -t stream --code-page "$page"
  batch "cp$page-text" "cp$page" -f text -t text --code-page "$page"
  batch "cp$page-scriva" "cp$page" -f text -t scriva-text --code-page "$page"
  batch "cp$page-utf8" "cp$page" -f text -t text --code-page "$page" --to-code-page UTF-8
done
# Back again: the Scriva files read, the dumps loaded.
batch scriva-unformatted text-scriva -f scriva-text -t text-unformatted
batch scriva-stream text-scriva -f scriva-text -t stream
batch load-text text-stream -f stream -t text
batch load-csv csv-stream -f stream -t csv
for page in 932 936 949 950; do
  batch "cp$page-back" "cp$page-scriva" -f scriva-text -t text --code-page "$page"
done

# Standard input and output in binary mode (CR LF, the end mark 0x1A, bytes above 0x7F).
printf 'A\r\nB\x1aC\r\n\xe9t\xe9\r\n' >"$work/in/crlf.txt"
single stdin-stdout "$work/in/crlf.txt" convert -f text -t text-unformatted
single stdin-end-mark "$work/in/crlf.txt" convert -f text -t stream --end-mark-is-character
single dump-stdout '' dump ../in/text/ex-letter.txt -f text
single scriva-stdout '' convert ../in/text/ex-letter.txt -f text -t scriva-text
single csv-stdin "$work/in/csv/ex-data.csv" convert -f csv -t tsv
# An existing output file replaced (twice, the second over the first's result).
for side in linux windows; do printf 'old contents\r\n' >"$work/$side/existing.txt"; done
single replace-first '' convert ../in/text/ex-letter.txt -f text -t text-unformatted -o existing.txt
single replace-again '' convert ../in/csv/ex-data.csv -f csv -t text -o existing.txt --merge tab-line
for side in linux windows; do cp "$work/$side/existing.txt" "$work/$side/single/existing.out"; done
checked[single/replaced-file]=1
cmp -s "$work/linux/single/existing.out" "$work/windows/single/existing.out" ||
  note_difference single/replaced-file "the replaced file's bytes"
# Errors.
batch stream-bad bad -f stream -t text
single missing-input '' convert ../in/none.txt -f text -t text
single bad-stream '' convert ../in/bad/fx-cli-escape-sequence.bad-stream -f stream -t text
single unknown-format '' convert ../in/text/ex-letter.txt -f text -t nothing
single no-such-page '' convert ../in/text/ex-letter.txt -f text -t text --code-page 12345
single strict '' convert ../in/text/fx-cli-cjk-japanese.txt -f text -t text --strict --to-code-page 1252
single usage '' convert --no-such-option

# Where the tables once differed and must agree (1252's five C1 bytes), and pages that Wine lacks.
printf 'a\x81b\x8dc\x8fd\x90e\x9df\r\n' >"$work/in/free-codes.txt"
single cp1252-free-codes '' convert ../in/free-codes.txt -f text -t stream --code-page 1252
iconv -f UTF-8 -t EUC-KR "$root/tests/fixtures/cli/cjk/korean.txt" 2>/dev/null | head -c 2000 >"$work/in/euc-kr.txt" || true
single cp934 '' convert ../in/euc-kr.txt -f text -t stream --code-page 934
single cp858 '' convert ../in/text/ex-letter.txt -f text -t text --to-code-page 858

# The bundled examples as examples/run.sh shows them.
cat >"$work/cvthost-wine" <<EOF
#!/bin/sh
exec "$wine_run" "$windows_cvthost" "\$@"
EOF
chmod +x "$work/cvthost-wine"
# run.sh names its own temporary folder in the commands it shows.
for side in linux windows; do
  program=$linux_cvthost
  [[ $side == windows ]] && program=$work/cvthost-wine
  status=0
  (cd "$work/$side" && CVTHOST=$program "$root/examples/run.sh" >run.raw 2>&1) || status=$?
  { sed 's|/tmp/tmp\.[A-Za-z0-9]*/|TEMP/|g' "$work/$side/run.raw"; echo "exit status $status"; } >"$work/$side/run.out"
done
checked[examples/run.sh]=1
if ! cmp -s "$work/linux/run.out" "$work/windows/run.out"; then
  note_difference examples/run.sh "$(diff "$work/linux/run.out" "$work/windows/run.out" | head -n 5)"
fi

for key in "${!expected[@]}"; do
  [[ -n "${checked[$key]:-}" ]] || { echo "STALE $key: listed as a difference but no such case"; failures=$((failures + 1)); }
done
if ((failures > 0)); then
  echo "windows-parity: $failures unexpected differences (work folder: $work)"
  exit 1
fi
echo "windows-parity: Linux and Windows agree on every case that must match"
