#!/usr/bin/env bash
# Checks 32-bit Windows driver DLLs: each must be a PE32 i386 DLL that exports exactly the five
# entry points under their plain names, at addresses in its code, and imports nothing but the
# system's own DLLs (a DLL that needs a compiler runtime such as libgcc_s_dw2-1.dll or
# libstdc++-6.dll would not load on a machine without that toolchain).
# Usage: check-dlls.sh DLL...
set -euo pipefail
expected="DllMain FltrDrvrInitFr FltrDrvrInitTo FltrDrvrListFr FltrDrvrListTo"
# The DLLs every Windows installation has, in lower case.
system_dlls=" kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll "
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
[[ $# -gt 0 ]] || { echo "usage: $0 DLL..." >&2; exit 2; }
status=0
for dll in "$@"; do
  if ! headers=$("$objdump" -p "$dll" 2>&1); then
    echo "$dll: cannot be read: $headers"; status=1; continue
  fi
  if ! grep -q 'file format pei-i386' <<<"$headers" || ! grep -Eq '^[[:space:]]+DLL$' <<<"$headers"; then
    echo "$dll: not a 32-bit Windows DLL"; status=1; continue
  fi
  ok=1
  names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
          awk '/\[/ && !/Table/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ "$names" != "$expected" ]]; then
    echo "$dll: exports [$names], expected [$expected]"; ok=0
  fi
  # Each exported address must lie in the DLL's code: a link that loses a renamed entry point
  # exports its name with an address of nothing.
  base=$(awk '$1 == "ImageBase" {print $2}' <<<"$headers")
  code=$("$objdump" -h "$dll" | awk '$2 == ".text" {print $3, $4}')
  read -r size start <<<"$code"
  outside=""
  for rva in $(awk '/Export RVA$/ {print $(NF-2)}' <<<"$headers"); do
    if [[ -z "$base" || -z "$start" ]] ||
       ((0x$base + 0x$rva < 0x$start || 0x$base + 0x$rva >= 0x$start + 0x$size)); then
      outside+=" 0x$rva"
    fi
  done
  if [[ -n "$outside" ]]; then
    echo "$dll: exports addresses outside its code:$outside"; ok=0
  fi
  imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -u | tr '\n' ' ' | sed 's/ $//')
  foreign=""
  for i in $imports; do
    [[ "$system_dlls" == *" ${i,,} "* ]] || foreign+=" $i"
  done
  if [[ -n "$foreign" ]]; then
    echo "$dll: imports non-system DLLs:$foreign"; ok=0
  fi
  if ((ok)); then echo "$dll: exports ok; imports $imports"; else status=1; fi
done
exit $status
