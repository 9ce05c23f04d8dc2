#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: in the default i386 build and under
# AddressSanitizer and UndefinedBehaviorSanitizer, then builds the fuzz targets and runs each
# for a short bounded time (FUZZ_SECONDS, 20 by default), failing on any report. Warnings are
# errors here. JOBS sets the number of parallel build and test jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
for preset in default sanitize; do
  echo "== $preset"
  cmake --preset "$preset" -DCVT_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== fuzz"
scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"
