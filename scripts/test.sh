#!/usr/bin/env bash
# Builds everything and runs the whole test suite three times: in the default i386 build, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and as 32-bit Windows programs and DLLs under
# Wine (in a Wine prefix of its own below build/windows-tests, made afresh for each run and
# stopped at the end), where cvthost.exe must also give the Linux cvthost's bytes on the examples
# and the real files (scripts/windows-parity.sh); then builds the fuzz targets and runs each for
# a short bounded time (FUZZ_SECONDS, 20 by default), failing on any report. Warnings are errors
# here. JOBS sets the number of parallel build and test jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
jobs=${JOBS:-$(nproc)}
for preset in default sanitize; do
  echo "== $preset"
  cmake --preset "$preset" -DCVT_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== windows-tests"
export WINEPREFIX=$PWD/build/windows-tests/wine
rm -rf "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
cmake --preset windows-tests -DCVT_WERROR=ON >/dev/null
cmake --build --preset windows-tests -j "$jobs"
ctest --preset windows-tests -j "$jobs"
# cvthost.exe beside the Linux cvthost on the examples and the real files, byte for byte.
echo "== windows parity"
JOBS=$jobs scripts/windows-parity.sh build/default build/windows-tests

echo "== fuzz"
scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"
