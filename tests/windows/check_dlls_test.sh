#!/usr/bin/env bash
# The DLL check itself: a clean stand-in passes, and a stand-in that imports the compiler's
# shared runtime or exports a sixth name fails it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/check-dlls.sh
cc=${1:-i686-w64-mingw32-gcc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

build() {  # name, then compiler arguments
  local name=$1; shift
  "$cc" -shared -Wl,--kill-at -o "$work/$name.dll" "$here/standin_dll.c" "$@" || exit 1
}
expect() {  # wanted exit status (0 or 1), dll, text the check must print
  local want=$1 dll=$2 text=$3 out rc
  out=$("$check" "$work/$dll.dll" 2>&1); rc=$?
  if [[ $rc -ne $want || "$out" != *"$text"* ]]; then
    echo "FAIL $dll: exit $rc (wanted $want), output: $out"; failures=$((failures + 1))
  else
    echo "ok   $dll: $out"
  fi
}

build clean -static-libgcc
build runtime -DSTANDIN_RUNTIME -shared-libgcc -lgcc_s
build extra -DSTANDIN_EXTRA_EXPORT -static-libgcc
expect 0 clean "exports ok"
expect 1 runtime "imports non-system DLLs: libgcc_s_dw2-1.dll"
expect 1 extra "FltrDrvrExtra"
printf 'MZ not a DLL' >"$work/text.dll"
expect 1 text "text.dll"
exit $((failures > 0))
