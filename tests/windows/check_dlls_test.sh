#!/usr/bin/env bash
# The DLL check itself: a clean stand-in passes, and a stand-in that imports the compiler's
# shared runtime, exports a sixth name or exports its names at addresses outside its code fails
# it.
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
# The clean stand-in with every export but the first pointing nowhere, as a link that lost the
# renamed entry points wrote them.
python3 - "$work/clean.dll" "$work/nowhere.dll" <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", d, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H", d, pe + 6)[0], struct.unpack_from("<H", d, pe + 20)[0]
table = pe + 24 + optional_size
def offset(rva):
    for i in range(sections):
        size, address, raw_size, raw = struct.unpack_from("<IIII", d, table + 40 * i + 8)
        if address <= rva < address + max(size, raw_size):
            return rva - address + raw
    sys.exit("no section holds RVA %#x" % rva)
exports = offset(struct.unpack_from("<I", d, pe + 24 + 96)[0])
count, functions = struct.unpack_from("<I", d, exports + 20)[0], struct.unpack_from("<I", d, exports + 28)[0]
for i in range(1, count):
    struct.pack_into("<I", d, offset(functions) + 4 * i, 0x9D6C0000)
open(sys.argv[2], "wb").write(d)
EOF
expect 1 nowhere "exports addresses outside its code: 0x9d6c0000"
printf 'MZ not a DLL' >"$work/text.dll"
expect 1 text "text.dll"
exit $((failures > 0))
