#!/usr/bin/env bash
# Checks the built driver modules: ELF 32-bit i386 shared objects that define exactly the five
# entry points and, in a build without sanitizers, need no C++ runtime.
set -euo pipefail
dir=$1
runtime_check=${2:-runtime}
expected="DllMain FltrDrvrInitFr FltrDrvrInitTo FltrDrvrListFr FltrDrvrListTo"
status=0
for m in plaincnv scrivatext; do
  so="$dir/$m.so"
  if ! file -L "$so" | grep -q "ELF 32-bit LSB shared object, Intel 80386"; then
    echo "$so: not an i386 shared object: $(file -L "$so")"; status=1
  fi
  defined=$(nm -D --defined-only "$so" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ "$defined" != "$expected" ]]; then
    echo "$so: exports [$defined], expected [$expected]"; status=1
  fi
  if [[ "$runtime_check" == runtime ]] && ldd "$so" 2>/dev/null | grep -Eq 'libstdc\+\+|libgcc_s'; then
    echo "$so: needs the C++ runtime:"; ldd "$so"; status=1
  fi
done
[[ $status -eq 0 ]] && echo "modules ok"
exit $status
