#!/usr/bin/env bash
# Builds the 32-bit Windows DLLs with mingw-w64 and checks that each exports exactly the five
# entry points under their plain names and imports only system DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
scripts/check-dlls.sh build/windows/lib/plaincnv.dll build/windows/lib/scrivatext.dll
