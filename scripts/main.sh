#!/usr/bin/env bash
# The main job on a fresh machine: installs what the build needs, builds, and runs cvthost on
# the bundled examples, printing the results.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
build/default/bin/cvthost formats
if [[ -x examples/run.sh ]]; then examples/run.sh; fi
