#!/bin/sh
# Times cvthost on a large file beside cat and iconv, the peer tools that do the least and the
# most similar work. Uses hyperfine when it is installed, else GNU time, else the shell's time.
# Never run by the tests; the numbers are for people.
#
#   bench/cvthost_bench.sh [SIZE_MB]     (default 64)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cvthost=${CVTHOST:-$root/build/default/bin/cvthost}
size_mb=${1:-64}
[ -x "$cvthost" ] || { echo "cvthost_bench.sh: build first ($cvthost not found)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big=$work/big.txt

# A plain-text file of about SIZE_MB MiB, made of the licence texts Debian installs (CR LF ends).
seed=$work/seed.txt
cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 2>/dev/null |
    sed 's/$/\r/' >"$seed" || true
[ -s "$seed" ] || printf 'The quick brown fox\tjumps over the lazy dog.\r\n' >"$seed"
: >"$big"
while [ "$(wc -c <"$big")" -lt $((size_mb * 1048576)) ]; do
    cat "$seed" "$seed" "$seed" "$seed" >>"$big"
done
"$cvthost" convert "$big" -f text -t scriva-text -o "$work/big.wst" --quiet
echo "input: $(wc -c <"$big") bytes of text, $(wc -c <"$work/big.wst") bytes of Scriva words"

set -- \
    "cat $big" \
    "iconv -f CP1252 -t UTF-16LE $big" \
    "$cvthost convert $big -f text -t text-unformatted --quiet" \
    "$cvthost convert $big -f text -t text --quiet" \
    "$cvthost convert $big -f text -t scriva-text --quiet" \
    "$cvthost convert $work/big.wst -f scriva-text -t text-unformatted --quiet" \
    "$cvthost convert $big -f text -t stream --quiet"

if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --warmup 1 --output=null "$@"
    exit 0
fi
for command in "$@"; do
    echo
    echo "$ $command" | sed "s|$work/||g; s|$root/||g"
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "%e s elapsed, %M KiB peak memory" sh -c "$command >/dev/null"
    else
        time sh -c "$command >/dev/null"
    fi
done
