#!/bin/sh
# Converts the bundled examples with cvthost and prints each result.
# Run from anywhere after building: examples/run.sh (CVTHOST names another binary).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cvthost=${CVTHOST:-$here/../build/default/bin/cvthost}
if [ ! -x "$cvthost" ]; then
    echo "run.sh: $cvthost not found; build first: cmake --preset default && cmake --build --preset default -j4" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

show() {
    echo
    echo "\$ $*"
    "$@"
}

echo "== The letter (document stream text form) laid out as plain text, dated 7 March 1996"
show "$cvthost" convert "$here/letter.stream" -f stream -t text --date 1996-03-07 --quiet

echo
echo "== The shopping list: plain text to a Scriva text-only file and back"
show "$cvthost" convert "$here/letter.txt" -f text -t scriva-text -o "$work/letter.wst" --quiet
show "$cvthost" convert "$work/letter.wst" -f scriva-text -t text-unformatted --quiet
if "$cvthost" convert "$work/letter.wst" -f scriva-text -t text-unformatted --quiet | cmp -s - "$here/letter.txt"; then
    echo "(the round trip gave back the same bytes)"
else
    echo "(the round trip changed the bytes)"
fi

echo
echo "== The CSV file: what the import sees, then written again with tabs and single quotes"
show "$cvthost" dump "$here/data.csv" -f delimited --quiet
show "$cvthost" convert "$here/data.csv" -f delimited -t delimited --to-field-delimiter '\t' --to-quote "'" --quiet

echo
echo "== Records from a stream, one line each with tabs between the fields"
show "$cvthost" convert "$here/records.stream" -f stream -t text --merge tab-line --quiet
