#!/bin/sh
# Converts the bundled examples with cvthost and prints each result.
# Run from anywhere after building: examples/run.sh (CVTHOST names another binary).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cvthost=${CVTHOST:-$root/build/default/bin/cvthost}
if [ ! -x "$cvthost" ]; then
    echo "run.sh: $cvthost not found; build first: cmake --preset default && cmake --build --preset default -j4" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the command (the binary as plain "cvthost", examples/ relative) and runs it.
show() {
    printf '\n$ cvthost'
    for arg in "$@"; do printf ' %s' "$(printf '%s' "$arg" | sed "s|^$root/||")"; done
    printf '\n'
    "$cvthost" "$@"
}

echo "== The letter (document stream text form) laid out as plain text, dated 7 March 1996"
show convert "$here/letter.stream" -f stream -t text --date 1996-03-07 --quiet

echo
echo "== A price list written by hand in the stream text form (UTF-8 strings, margins, tab set,"
echo "   justification, date, line spacing, tabs with a dot leader, indent, special character)"
show convert "$here/price-list.stream" -f stream -t text --date 1996-03-07 -o "$work/price-list.txt" --quiet
iconv -f CP1252 -t UTF-8 "$work/price-list.txt"

echo
echo "== The shopping list: plain text to a Scriva text-only file and back"
show convert "$here/letter.txt" -f text -t scriva-text -o "$work/letter.wst" --quiet
show convert "$work/letter.wst" -f scriva-text -t text-unformatted --quiet
if "$cvthost" convert "$work/letter.wst" -f scriva-text -t text-unformatted --quiet | cmp -s - "$here/letter.txt"; then
    echo "(the round trip gave back the same bytes)"
else
    echo "(the round trip changed the bytes)"
fi

echo
echo "== The CSV file written again with tabs and single quotes, and what the import makes of its first line"
show convert "$here/data.csv" -f delimited -t delimited --to-field-delimiter '\t' --to-quote "'" --quiet
echo
echo "\$ head -n 1 examples/data.csv | cvthost dump -f delimited"
head -n 1 "$here/data.csv" | "$cvthost" dump -f delimited --quiet

echo
echo "== Records from a stream, one line each with tabs between the fields"
show convert "$here/records.stream" -f stream -t text --merge tab-line --quiet
