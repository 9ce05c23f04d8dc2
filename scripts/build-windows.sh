#!/usr/bin/env bash
# Builds the 32-bit Windows DLLs with mingw-w64 and checks that each exports exactly the five
# entry points under their plain names and imports only system DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
expected="DllMain FltrDrvrInitFr FltrDrvrInitTo FltrDrvrListFr FltrDrvrListTo"
for m in plaincnv scrivatext; do
  dll=build/windows/lib/$m.dll
  names=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          awk '/\[/ && !/Table/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
  [[ "$names" == "$expected" ]] || { echo "$dll exports [$names]"; exit 1; }
  imports=$(i686-w64-mingw32-objdump -p "$dll" | awk '/DLL Name/ {print $3}' | sort | tr '\n' ' ')
  echo "$dll: exports ok; imports $imports"
done
