#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/): builds the fuzz preset (clang, libFuzzer, ASan and UBSan, i386)
# and runs a target for a bounded time, failing on any report.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options]   one target; new inputs go to
#                                                        build/fuzz/corpus/TARGET, reports to
#                                                        build/fuzz/artifacts/
#   scripts/fuzz.sh all SECONDS                          every target in turn (what CI runs), but
#                                                        those with a known fault awaiting its mend
#                                                        (a folder in fuzz/pending/)
#   scripts/fuzz.sh coverage [TARGET...]                 replays the seed and found corpora in the
#                                                        fuzz-coverage build and prints the drivers'
#                                                        line coverage per target
#   scripts/fuzz.sh list                                 the targets
#
# An input that makes a report belongs in fuzz/regressions/TARGET/ once the fault is mended: the
# ordinary test suite replays every file there.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(plain_import scriva_import plain_export scriva_export chain stream_text cli_options hosts_on_threads
         transcoding two_threads plan)

usage() {
  sed -n "2,18p" "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${JOBS:-$(nproc)}" >/dev/null
}

known() {
  local t
  for t in "${targets[@]}"; do [[ $t == "$1" ]] && return 0; done
  echo "fuzz.sh: unknown target '$1' (scripts/fuzz.sh list)" >&2
  exit 2
}

run_one() {
  local target=$1 seconds=$2
  shift 2
  local found=build/fuzz/corpus/$target artifacts=build/fuzz/artifacts
  mkdir -p "$found" "$artifacts"
  local args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
              -artifact_prefix="$artifacts/$target-")
  [[ -f fuzz/$target.dict ]] && args+=(-dict="fuzz/$target.dict")
  local corpora=("$found" "fuzz/corpus/$target")
  [[ -d fuzz/regressions/$target ]] && corpora+=("fuzz/regressions/$target")
  echo "== fuzz $target for ${seconds}s"
  # New inputs go to the first folder; the seeds and regressions in the tree are only read.
  set +e
  build/fuzz/bin/fuzz_"$target" "${args[@]}" "$@" "${corpora[@]}" 2>&1 |
    grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|fuzz check|artifact_prefix)|runtime error|terminate called|what\(\)'
  local rc=${PIPESTATUS[0]}
  set -e
  return "$rc"
}

# The lines and branches of each driver (its own folder and common/) that a profile reached.
driver_lines() {
  local profile=$1 lib=build/fuzz-coverage/lib m out=""
  for m in plaincnv scrivatext; do
    out+=$(llvm-cov report "$lib/$m.so" -instr-profile="$profile" "$PWD/$m" "$PWD/common" 2>/dev/null |
             awk -v m="$m" '/^TOTAL/ {printf "  %s lines %s (%d of %d), branches %s", m, $10, $8 - $9, $8, $13}')
  done
  echo "$out"
}

coverage() {
  build fuzz-coverage
  local dir=build/fuzz-coverage
  local t profiles=()
  for t in "$@"; do
    known "$t"
    rm -rf "$dir/profiles/$t" && mkdir -p "$dir/profiles/$t"
    local corpora=("fuzz/corpus/$t")
    [[ -d build/fuzz/corpus/$t ]] && corpora+=("build/fuzz/corpus/$t")
    [[ -d fuzz/regressions/$t ]] && corpora+=("fuzz/regressions/$t")
    LLVM_PROFILE_FILE="$PWD/$dir/profiles/$t/%m-%p.profraw" "$dir/bin/fuzz_$t" -runs=0 "${corpora[@]}" >/dev/null 2>&1
    llvm-profdata merge -sparse "$dir/profiles/$t"/*.profraw -o "$dir/profiles/$t.profdata"
    profiles+=("$dir/profiles/$t.profdata")
    printf '%-17s%s\n' "$t" "$(driver_lines "$dir/profiles/$t.profdata")"
  done
  llvm-profdata merge -sparse "${profiles[@]}" -o "$dir/profiles/all.profdata"
  printf '%-17s%s\n' "together" "$(driver_lines "$dir/profiles/all.profdata")"
}

[[ $# -ge 1 ]] || usage
case $1 in
  list) printf '%s\n' "${targets[@]}" ;;
  coverage)
    shift
    [[ $# -gt 0 ]] || set -- "${targets[@]}"
    coverage "$@"
    ;;
  all)
    [[ $# -eq 2 ]] || usage
    build fuzz
    failed=()
    for t in "${targets[@]}"; do
      if [[ -d fuzz/pending/$t ]]; then
        echo "== fuzz $t: left out, its known fault awaits a mend (fuzz/pending/README.md)"
        continue
      fi
      run_one "$t" "$2" || failed+=("$t")
    done
    if [[ ${#failed[@]} -gt 0 ]]; then
      echo "fuzz: reports from ${failed[*]} (inputs in build/fuzz/artifacts/)" >&2
      exit 1
    fi
    ;;
  -h|--help) usage ;;
  *)
    [[ $# -ge 2 ]] || usage
    known "$1"
    build fuzz
    run_one "$@"
    ;;
esac
